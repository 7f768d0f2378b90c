/*
 * Keeps the sector table of images whose sectors cannot be located by arithmetic. Loaders hand
 * over tracks in rising cylinder and side order; each track's records are filtered, sorted by
 * sector number and appended. The lookup is a binary search over cylinder, side and sector, so it
 * works only while that order holds.
 */
#include "disk/libdiskimage/Containers.h"

#include <algorithm>
#include <tuple>

namespace cocodisk {

void di_table_append(DiskImage* image, const SectorEntry& entry) {
    auto& table = image->table;
    // Capacity goes from 256 to 512 and so on. Growth moves the entries, so pointers from
    // di_table_find do not survive it.
    if (table.size() == table.capacity())
        table.reserve(table.empty() ? 256 : table.capacity() * 2);
    table.push_back(entry);
}

void di_table_add_track(DiskImage* image, std::vector<TrackRecord>& records) {
    std::vector<SectorEntry> sorted;
    sorted.reserve(records.size());
    // Records that are not present yield no sector, but their ID fields still count in the overlap
    // test.
    for (size_t r = 0; r < records.size(); ++r) {
        TrackRecord& record = records[r];
        if (!record.present)
            continue;
        SectorEntry& entry = record.entry;
        const uint64_t dataStart = entry.dataOffset;
        // The two extra bytes are the CRC: 256 bytes with stride 2 span 516 bytes.
        const uint64_t dataEnd = dataStart + uint64_t(entry.stride) * (uint64_t(entry.size) + 2);
        for (size_t q = 0; q < records.size(); ++q) {
            if (q == r)
                continue;
            if (records[q].idStart < dataEnd && records[q].idEnd > dataStart) {
                entry.flags |= kSectorOverlapping;
                break;
            }
        }
        auto place = std::lower_bound(sorted.begin(), sorted.end(), entry.sector,
                                      [](const SectorEntry& e, uint8_t sector) { return e.sector < sector; });
        if (place != sorted.end() && place->sector == entry.sector)
            continue; // the first record of a sector number wins
        sorted.insert(place, entry);
    }
    for (const SectorEntry& entry : sorted)
        di_table_append(image, entry);
}

SectorEntry* di_table_find(DiskImage* image, unsigned cylinder, unsigned side, unsigned sector) {
    const auto key = std::make_tuple(cylinder, side, sector);
    auto& table = image->table;
    auto place = std::lower_bound(table.begin(), table.end(), key, [](const SectorEntry& e, const auto& k) {
        return std::make_tuple(unsigned(e.cylinder), unsigned(e.side), unsigned(e.sector)) < k;
    });
    if (place == table.end() || place->cylinder != cylinder || place->side != side || place->sector != sector)
        return nullptr;
    // Points into the table itself, so the writer's flag changes persist.
    return &*place;
}

} // namespace cocodisk
