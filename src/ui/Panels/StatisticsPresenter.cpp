/*
 * Turns a statistics snapshot into titled, formatted values and counts the lines of a log, keeping
 * no state between calls. allTiles() joins the results of tiles() and secondaryStatistics() in a
 * fixed order, which lets a view match tiles by position. Tints are read from the palette during
 * the call, so a caller that keeps them has to ask again after an appearance change.
 */
#include "ui/Panels/StatisticsPresenter.h"

#include "Drivers/HostObserver.h"

#include "common/TextFormat.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/PanelStrings.h"

namespace statisticsPresenter {

QString hex(std::uint64_t value) {
    return QStringLiteral("0x") + QString::fromStdString(common::hex(value));
}

QString lastErrorText(std::uint8_t status) {
    // A status in the hexadecimal form ("0xF4"); 0 means no error since the host started or was reset,
    // which reads "None" like a status request never sent.
    return status == 0 ? QStringLiteral("None") : hex(status);
}

QString lastStatusText(std::optional<std::uint8_t> code) {
    // Like "Last Error", a request the guest has not sent yet reads "None".
    return code ? HostObserver::statusName(*code) : QStringLiteral("None");
}

std::vector<StatTile> tiles(const TessarineStatistics& s) {
    const auto number = [](std::int64_t value) { return QString::number(value); };
    return {
        {QStringLiteral("Last Opcode"), HostObserver::operationName(s.lastOpCode),
         TessarinePalette::accent()},
        {QStringLiteral("Last LSN"), number(s.lastLSN), TessarinePalette::blue()},
        {QStringLiteral("Sectors Read"), number(s.readCount), TessarinePalette::blue()},
        {QStringLiteral("Sectors Written"), number(s.writeCount), TessarinePalette::amber()},
        {QStringLiteral("Reads OK"), number(s.percentReadsOK) + QLatin1Char('%'), TessarinePalette::green()},
        {QStringLiteral("Writes OK"), number(s.percentWritesOK) + QLatin1Char('%'),
         TessarinePalette::amber()},
    };
}

std::vector<StatisticItem> secondaryStatistics(const TessarineStatistics& s) {
    return {
        {QStringLiteral("Last Drive"), QString::number(s.lastDriveNumber)},
        {QStringLiteral("Last GetStat"), lastStatusText(s.lastGetStat)},
        {QStringLiteral("Last SetStat"), lastStatusText(s.lastSetStat)},
        {QStringLiteral("Read Retries"), QString::number(s.reReadCount)},
        {QStringLiteral("Write Retries"), QString::number(s.reWriteCount)},
        {QStringLiteral("Last Error"), lastErrorText(s.lastError)},
        {QStringLiteral("Checksum"), hex(s.lastCheckSum)},
    };
}

std::vector<StatTile> allTiles(const TessarineStatistics& statistics) {
    std::vector<StatTile> all = tiles(statistics);
    for (const StatisticItem& item : secondaryStatistics(statistics)) {
        all.push_back({item.title, item.value, TessarinePalette::secondary()});
    }
    return all;
}

int logLineCount(QStringView log) {
    int count = 0;
    // True once the current piece has been counted, so a line counts at its first character that
    // is not a line feed. "a\n\nb\n" gives 2: "a" counts, both feeds reset the flag, "b" counts,
    // and the last feed adds nothing. An empty log gives 0, while a piece of spaces alone still
    // counts.
    bool inLine = false;
    for (const QChar c : log) {
        if (c == QLatin1Char('\n')) {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++count;
        }
    }
    return count;
}

QString lineCountText(int count) {
    return QString::number(count) + QStringLiteral(" lines");
}

} // namespace statisticsPresenter
