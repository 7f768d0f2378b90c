#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Model/Drives/DriveWriteJournal.h"

// The file of one drive's write journal. A header of its own checksum names the origin; record
// slots follow from `recordsStart`, each an LSN, a sequence number, the 256 bytes written and a
// checksum of all three that also covers the journal's salt and the slot's place, so a stale or
// shifted record never passes. A sector's first write takes the next slot, its second write the
// next one after that, and every later write goes over the older of its two slots, so a guest
// rewriting sectors keeps the file at two slots per sector while a write cut short still leaves the
// sector's previous record whole. After the last slot the file holds only zeros (space made ready
// for the next slots). Numbers are little-endian.
namespace driveJournal {

constexpr std::size_t recordsStart = 4096;
constexpr std::size_t sectorSize = 256;
constexpr std::size_t recordSize = 8 + 8 + sectorSize + 8;

// The header of a journal of origin (salt: a random number of the journal's own); none when the
// origin does not fit before recordsStart.
std::optional<std::vector<std::uint8_t>> encodeHeader(const DriveJournalOrigin& origin, std::uint64_t salt);
// Writes the record of slot `index` into out (recordSize bytes); `sequence` orders the records of
// a journal (the later write has the greater number).
void encodeRecord(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t index, std::uint64_t lsn,
                  std::uint64_t sequence, std::span<const std::uint8_t> sector);
// Where slot `index` starts in the file.
constexpr std::size_t slotOffset(std::uint64_t index) {
    return recordsStart + std::size_t(index) * recordSize;
}

struct Record {
    std::uint64_t lsn = 0;
    std::uint64_t sequence = 0;
    std::span<const std::uint8_t> bytes; // into the decoded file
};

struct Contents {
    enum class State {
        whole, // every record checks; zeros follow
        // The last write was cut: the last slot is incomplete or fails its check and only zeros
        // follow, or a slot that fails its check names a sector whose other slot checks.
        lastRecordCut,
        damaged, // the header, or a slot followed by more slots, fails its check otherwise
    };
    State state = State::whole;
    std::optional<DriveJournalOrigin> origin; // none: the header is damaged
    std::uint64_t salt = 0;
    std::vector<Record> records;   // the records that check, in the order written; none when damaged
    std::size_t damagedRecord = 0; // the first slot that fails (damaged with an origin)
};

Contents decode(std::span<const std::uint8_t> file);

// The image the records make of the base bytes: each record puts its sector at LSN * 256, growing
// the image with 0xFF bytes as the guest's write did.
void apply(std::vector<std::uint8_t>& image, const std::vector<Record>& records);

} // namespace driveJournal
