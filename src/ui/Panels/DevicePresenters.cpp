/*
 * Turns the engine's channel, printer and MIDI status into the texts, colours and value lists that
 * the panels show. The functions keep no state: each works from the status or state word it is
 * given, and the two metrics functions gather the smaller formatting helpers into ordered lists.
 * Absent optional values get a wording of their own, such as "Never" or "0", or no text at all.
 */
#include "ui/Panels/DevicePresenters.h"

#include <QDateTime>

#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/PanelStrings.h"

using panelText::fromEngine;

// The shared grey that both stateColour functions fall back on for a state they do not single out.
QColor idleStateColour() {
    return QColor(142, 142, 147);
}

namespace channelPresenter {

QString statusText(const TessarineVirtualChannelStatus& status) {
    // The order of the checks sets what wins: TCP hides the byte count, and pending bytes hide the
    // open state. An open channel with 12 bytes waiting shows "12 B", and so does a closed one.
    if (status.isTCPBacked) {
        return QStringLiteral("TCP");
    }
    if (status.pendingBytes > 0) {
        return QString::number(status.pendingBytes) + QStringLiteral(" B");
    }
    return status.isOpen ? QStringLiteral("Open") : QStringLiteral("Idle");
}

QString symbol(const TessarineVirtualChannelStatus& status) {
    return status.isTCPBacked ? QStringLiteral("network")
                              : QStringLiteral("point.3.connected.trianglepath.dotted");
}

QString title(const TessarineVirtualChannelStatus& status) {
    return QStringLiteral("Channel ") + QString::number(status.number);
}

std::vector<TrafficLamp> lamps(const TessarineVirtualChannelStatus& status) {
    // The same three lamps come back in the same order for every channel; the status decides only
    // which are lit, so a row keeps its shape as traffic changes.
    return {
        {QStringLiteral("Open"), QStringLiteral("power"), status.isOpen, TessarinePalette::green()},
        {QStringLiteral("In"), QStringLiteral("arrow.down"), status.incomingActive,
         TessarinePalette::amber()},
        {QStringLiteral("Out"), QStringLiteral("arrow.up"), status.outgoingActive, TessarinePalette::blue()},
    };
}

QString lampValue(bool isOn) {
    return isOn ? QStringLiteral("Active") : QStringLiteral("Idle");
}

} // namespace channelPresenter

namespace printerPresenter {

QColor stateColour(const QString& state) {
    // States are told apart by their exact wording, so a state word changed elsewhere would fall
    // through to the idle grey without an error.
    if (state == QStringLiteral("Receiving")) {
        return TessarinePalette::accent();
    }
    if (state == QStringLiteral("Error")) {
        return TessarinePalette::red();
    }
    return idleStateColour();
}

QString lastFlushText(const std::optional<std::chrono::system_clock::time_point>& lastFlushedAt,
                      const QLocale& locale) {
    if (!lastFlushedAt) {
        return QStringLiteral("Never");
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(lastFlushedAt->time_since_epoch()).count();
    // fromMSecsSinceEpoch gives local time, so the flush is shown by the user's clock. The date is
    // dropped, and a flush from yesterday looks like one from today.
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).time();
    // The locale's long time form carries the zone ("t"); the time of day alone is wanted.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // A format such as "h:mm:ss AP t" becomes "h:mm:ss AP " here, and trimming then removes the
    // space that the zone left behind.
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

std::optional<QString> lastDestinationText(const TessarinePrinterStatus& status, const QString& home) {
    // The two destinations are independent, so the list may hold none, one or both. Joining a list
    // puts the bullet only between two parts, never before or after a single one.
    QStringList parts;
    if (status.lastOutputPath) {
        parts << QStringLiteral("Last saved: ") +
                     panelText::abbreviatingHome(fromEngine(*status.lastOutputPath), home);
    }
    if (status.lastPrintedTo) {
        parts << QStringLiteral("Last printed on ") +
                     panelText::printerDisplayName(fromEngine(*status.lastPrintedTo));
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral("  \u2022  "));
}

std::vector<StatisticItem> metrics(const TessarinePrinterStatus& status, const QLocale& locale) {
    // The counts are written by QString::number, which ignores the locale and adds no group
    // separators: 12345 stays "12345". The locale affects the flush time alone.
    return {
        {QStringLiteral("Bytes"), QString::number(status.bytesReceived)},
        {QStringLiteral("Pending"), QString::number(status.pendingBytes)},
        {QStringLiteral("Flushes"), QString::number(status.flushedJobs)},
        {QStringLiteral("Last Flush"), lastFlushText(status.lastFlushedAt, locale)},
    };
}

} // namespace printerPresenter

namespace midiPresenter {

QColor stateColour(const QString& state) {
    // Three active states share the accent colour. As with the printer, the match is on the exact
    // words, and anything not named here gets the idle grey.
    if (state == QStringLiteral("Playing MIDI File") || state == QStringLiteral("Receiving MIDI File") ||
        state == QStringLiteral("Raw MIDI")) {
        return TessarinePalette::accent();
    }
    if (state == QStringLiteral("Error")) {
        return TessarinePalette::red();
    }
    if (state == QStringLiteral("Stopped")) {
        return TessarinePalette::amber();
    }
    return idleStateColour();
}

QString fileByteProgress(const TessarineMIDIStatus& status) {
    // Without a known size, the question mark stands in for the total once bytes have arrived.
    // Nothing received gives "0", 512 bytes give "512 / ?", and 512 of a known 2048 give "512 /
    // 2048".
    if (!status.expectedFileBytes) {
        if (status.fileBytesReceived <= 0) {
            return QStringLiteral("0");
        }
        return QString::number(status.fileBytesReceived) + QStringLiteral(" / ?");
    }
    return QString::number(status.fileBytesReceived) + QStringLiteral(" / ") +
           QString::number(*status.expectedFileBytes);
}

QString trackProgress(const TessarineMIDIStatus& status) {
    // Until the number of tracks is known the result is a plain "0", whatever the completed count
    // says. Once it is known, 3 finished tracks of 16 read "3 / 16".
    if (!status.expectedFileTracks) {
        return QStringLiteral("0");
    }
    return QString::number(status.completedFileTracks) + QStringLiteral(" / ") +
           QString::number(*status.expectedFileTracks);
}

std::vector<StatisticItem> metrics(const TessarineMIDIStatus& status) {
    // The file and track entries use the helpers above, so they show progress against a total
    // where one is known, while bytes and messages are plain running counts.
    return {
        {QStringLiteral("Backend"), fromEngine(status.backendName)},
        {QStringLiteral("Output"), fromEngine(status.selectedOutputName)},
        {QStringLiteral("Bytes"), QString::number(status.bytesReceived)},
        {QStringLiteral("File Bytes"), fileByteProgress(status)},
        {QStringLiteral("Tracks"), trackProgress(status)},
        {QStringLiteral("Messages"), QString::number(status.messagesSent)},
        {QStringLiteral("Available"), status.isAvailable ? QStringLiteral("Yes") : QStringLiteral("No")},
    };
}

} // namespace midiPresenter
