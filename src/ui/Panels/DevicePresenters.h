#pragma once

#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

#include "Model/MIDI/TessarineMIDIStatus.h"
#include "Model/Printer/TessarinePrinterStatus.h"
#include "Model/VirtualSerial/TessarineVirtualChannelStatus.h"
#include "ui/Panels/StatisticsPresenter.h"

// The colour of idle states (the platform's gray).
QColor idleStateColour();

// One lamp of a channel tile.
struct TrafficLamp {
    QString label;
    QString symbol;
    bool isOn = false;
    QColor colour;
};

// The wording of a virtual channel's tile.
namespace channelPresenter {
// "TCP" when bridged, else the queued bytes ("37 B"), else "Open", else "Idle".
QString statusText(const TessarineVirtualChannelStatus& status);
// "network" when bridged, else the connected-dots symbol.
QString symbol(const TessarineVirtualChannelStatus& status);
// "Channel <n>".
QString title(const TessarineVirtualChannelStatus& status);
// The lamps "Open", "In" and "Out", in that order.
std::vector<TrafficLamp> lamps(const TessarineVirtualChannelStatus& status);
// The lamp's value for assistive technologies: "Active" or "Idle".
QString lampValue(bool isOn);
} // namespace channelPresenter

// The wording of the printer card and the printer output settings pane.
namespace printerPresenter {
// Accent while receiving, red for an error, gray otherwise.
QColor stateColour(const QString& state);
// "Never" without a flush, else the time of day in the locale's medium form (no zone).
QString lastFlushText(const std::optional<std::chrono::system_clock::time_point>& lastFlushedAt,
                      const QLocale& locale = QLocale());
// "Last saved: <~path>" and "Last printed on <name>", joined by "  •  "; none when neither applies.
std::optional<QString> lastDestinationText(const TessarinePrinterStatus& status, const QString& home);
// The badges "Bytes", "Pending", "Flushes", "Last Flush".
std::vector<StatisticItem> metrics(const TessarinePrinterStatus& status, const QLocale& locale = QLocale());
} // namespace printerPresenter

// The wording of the MIDI card.
namespace midiPresenter {
// Accent for file and raw playback, red for an error, amber once stopped, gray otherwise.
QColor stateColour(const QString& state);
// "0", "<received> / ?" or "<received> / <expected>".
QString fileByteProgress(const TessarineMIDIStatus& status);
// "0" until the track count is known, then "<completed> / <expected>".
QString trackProgress(const TessarineMIDIStatus& status);
// The seven badges, in order: Backend, Output, Bytes, File Bytes, Tracks, Messages, Available.
std::vector<StatisticItem> metrics(const TessarineMIDIStatus& status);
} // namespace midiPresenter
