/*
 * Defines the strings that the settings panes pass to setObjectName(), by which findChild() or a
 * style sheet can pick out a widget. As inline variables they exist once in the program, however
 * many sources include the header. They are QString objects, so code that runs during another
 * source's static initialization should not count on them being ready. The strings are not display
 * text and need no translation.
 */
#pragma once

#include <QString>

// The object names of the Settings window and its panes, shared by the views and their tests. The
// window itself is windowId::settings.
namespace settingsId {

inline const QString tabs = QStringLiteral("settings-tabs");

// General.
inline const QString appearance = QStringLiteral("settings-appearance");
// Names the picker itself; the row around it and its title get no name from this list.
inline const QString textSize = QStringLiteral("settings-text-size");

// Updates & Privacy (the same pane is the Updates & Privacy window's content).
inline const QString updatesPane = QStringLiteral("updates-privacy-pane");
inline const QString updatesSoftwareSection = QStringLiteral("updates-software-section");
inline const QString updatesIdentity = QStringLiteral("updates-identity");
inline const QString updatesAutomaticChecks = QStringLiteral("updates-automatic-checks");
inline const QString updatesCheckNow = QStringLiteral("updates-check-now");
// Names the progress bar next to the check button; it is hidden unless a check is running.
inline const QString updatesProgress = QStringLiteral("updates-progress");
inline const QString updatesStatus = QStringLiteral("updates-status");
inline const QString updatesDownload = QStringLiteral("updates-download");
inline const QString updatesStatisticsSection = QStringLiteral("updates-statistics-section");
inline const QString updatesShare = QStringLiteral("updates-share");
inline const QString updatesSharedDetails = QStringLiteral("updates-shared-details");
inline const QString updatesChoiceNote = QStringLiteral("updates-choice-note");
// Belongs to the reset button, not to a widget that shows the ID.
inline const QString updatesResetId = QStringLiteral("updates-reset-id");
inline const QString updatesPrivacyLink = QStringLiteral("updates-privacy-link");
inline const QString updatesResetNote = QStringLiteral("updates-reset-note");

// Printer.
inline const QString printerPreferences = QStringLiteral("tessarine-printer-preferences");
// These values start with "tessarine-printer-", not "settings-" or "updates-", so a lookup should
// use the constants and not assume a common prefix.
inline const QString saveToFolder = QStringLiteral("tessarine-printer-save-to-folder");
inline const QString folderPath = QStringLiteral("tessarine-printer-folder-path");
inline const QString chooseFolder = QStringLiteral("tessarine-printer-choose-folder");
inline const QString showFolder = QStringLiteral("tessarine-printer-show-folder");
inline const QString sendToPrinter = QStringLiteral("tessarine-printer-send-to-printer");
inline const QString printerName = QStringLiteral("tessarine-printer-name");
inline const QString formatText = QStringLiteral("tessarine-printer-format-text");
inline const QString formatRaw = QStringLiteral("tessarine-printer-format-raw");

// MIDI.
inline const QString midiOutput = QStringLiteral("settings-midi-output");

} // namespace settingsId
