#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Model/Drives/DriveWriteJournal.h"

// The file of one drive's write journal. A header of its own checksum names the origin; records
// follow from `recordsStart`, each an LSN, the 256 bytes written and a checksum of both that also
// covers the journal's salt and the record's place, so a stale or shifted record never passes.
// After the last record the file holds only zeros (space made ready for the next records).
// Numbers are little-endian.
namespace driveJournal {

constexpr std::size_t recordsStart = 4096;
constexpr std::size_t sectorSize = 256;
constexpr std::size_t recordSize = 8 + sectorSize + 8;

// The header of a journal of origin (salt: a random number of the journal's own); none when the
// origin does not fit before recordsStart.
std::optional<std::vector<std::uint8_t>> encodeHeader(const DriveJournalOrigin& origin, std::uint64_t salt);
// Writes record `index` into out (recordSize bytes).
void encodeRecord(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t index, std::uint64_t lsn,
                  std::span<const std::uint8_t> sector);

struct Record {
    std::uint64_t lsn = 0;
    std::span<const std::uint8_t> bytes; // into the decoded file
};

struct Contents {
    enum class State {
        whole,         // every record checks; zeros follow
        lastRecordCut, // the last record is incomplete or fails its check and only zeros follow
        damaged,       // the header, or a record followed by more records, fails its check
    };
    State state = State::whole;
    std::optional<DriveJournalOrigin> origin; // none: the header is damaged
    std::uint64_t salt = 0;
    std::vector<Record> records;   // the records that check, in order; none when damaged
    std::size_t damagedRecord = 0; // the first record that fails (damaged with an origin)
};

Contents decode(std::span<const std::uint8_t> file);

// The image the records make of the base bytes: each record puts its sector at LSN * 256, growing
// the image with 0xFF bytes as the guest's write did.
void apply(std::vector<std::uint8_t>& image, const std::vector<Record>& records);

} // namespace driveJournal
