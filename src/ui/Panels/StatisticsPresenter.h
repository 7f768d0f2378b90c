#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "Model/Engine/TessarineStatistics.h"

// One labelled value without a colour of its own (badges, secondary tiles).
struct StatisticItem {
    QString title;
    QString value;
    bool operator==(const StatisticItem&) const = default;
};

// One tile of the runtime snapshot: its title (which identifies it), value and tint.
struct StatTile {
    QString title;
    QString value;
    QColor tint;
};

// The wording of the Diagnostics page: the snapshot's tiles and the activity log's line count.
namespace statisticsPresenter {

// "0x" and the value in upper-case hexadecimal without leading zeros: 0 -> "0x0", 171 -> "0xAB".
QString hex(std::uint64_t value);

// The six tinted tiles: last opcode, last LSN, sectors read and written, reads and writes OK.
std::vector<StatTile> tiles(const TessarineStatistics& statistics);
// The seven further values: last drive, last GetStat and SetStat, retries, last error, checksum.
std::vector<StatisticItem> secondaryStatistics(const TessarineStatistics& statistics);
// The six tiles, then the seven further values tinted in the secondary colour.
std::vector<StatTile> allTiles(const TessarineStatistics& statistics);

// The log's lines: the pieces between line feeds, empty pieces not counted.
int logLineCount(QStringView log);
// "<count> lines" (there is no singular: "1 lines").
QString lineCountText(int count);

} // namespace statisticsPresenter
