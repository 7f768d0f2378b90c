#pragma once

#include <QString>

// Object names (and accessible names where no label says it) of the panels' controls, shared by the
// panels, their tests and the end-to-end test.
namespace panelId {

// Diagnostics page.
inline const QString diagnosticsPage = QStringLiteral("tessarine-diagnostics");
inline const QString runtimeSnapshot = QStringLiteral("tessarine-runtime-snapshot");
// A snapshot tile: "tessarine-stat-" + its title in lower case with hyphens ("tessarine-stat-last-opcode").
QString statTile(const QString& title);
inline const QString activityLog = QStringLiteral("tessarine-activity-log");
inline const QString activityLogText = QStringLiteral("tessarine-activity-log-text");
inline const QString activityLogClear = QStringLiteral("tessarine-activity-log-clear");
inline const QString activityLogCopy = QStringLiteral("tessarine-activity-log-copy");
inline const QString detailedOpcodes = QStringLiteral("tessarine-detailed-opcodes");
inline const QString activityLogLineCount = QStringLiteral("tessarine-activity-log-line-count");

// Virtual channels: the card, and per channel n the tile "tessarine-channel-<n>", its status text
// "tessarine-channel-<n>-status", its symbol "tessarine-channel-<n>-symbol" and its lamps
// "tessarine-channel-<n>-open|in|out".
inline const QString virtualChannels = QStringLiteral("tessarine-virtual-channels");
QString channel(int number, const QString& part = {});

// Printer card.
inline const QString printer = QStringLiteral("tessarine-printer");
inline const QString printerState = QStringLiteral("tessarine-printer-state");
inline const QString printerClear = QStringLiteral("tessarine-printer-clear");
inline const QString printerDestination = QStringLiteral("tessarine-printer-destination");
inline const QString printerShowLastJob = QStringLiteral("tessarine-printer-show-last-job");
inline const QString printerOutputSettings = QStringLiteral("tessarine-printer-output-settings");
inline const QString printerError = QStringLiteral("tessarine-printer-error");
inline const QString printerEmpty = QStringLiteral("tessarine-printer-empty");
inline const QString printerPreview = QStringLiteral("tessarine-printer-preview");
// A badge of the printer or MIDI card: "<card>-" + its title in lower case with hyphens
// ("tessarine-printer-last-flush", "tessarine-midi-file-bytes").
QString badge(const QString& card, const QString& title);

// MIDI card.
inline const QString midi = QStringLiteral("tessarine-midi");
inline const QString midiState = QStringLiteral("tessarine-midi-state");
inline const QString midiStop = QStringLiteral("tessarine-midi-stop");
inline const QString midiError = QStringLiteral("tessarine-midi-error");
inline const QString midiStatusLines = QStringLiteral("tessarine-midi-status-lines");

// "Last Flush" -> "last-flush".
QString slug(const QString& title);

} // namespace panelId
