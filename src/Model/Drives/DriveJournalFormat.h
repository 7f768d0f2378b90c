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
// for the next slots). The header's page ends with the stop mark: zeros while the journal records,
// and once it could not record a write, a mark of its own check with how many acknowledged writes
// it has not recorded since. Numbers are little-endian.
namespace driveJournal {

constexpr std::size_t recordsStart = 4096;
constexpr std::size_t sectorSize = 256;
constexpr std::size_t recordSize = 8 + 8 + sectorSize + 8;
constexpr std::size_t stopMarkSize = 32;
constexpr std::size_t stopMarkOffset = recordsStart - stopMarkSize;

// The header of a journal of origin (salt: a random number of the journal's own); none when the
// origin does not fit before the stop mark.
std::optional<std::vector<std::uint8_t>> encodeHeader(const DriveJournalOrigin& origin, std::uint64_t salt);
// Writes the record of slot `index` into out (recordSize bytes); `sequence` orders the records of
// a journal (the later write has the greater number).
void encodeRecord(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t index, std::uint64_t lsn,
                  std::uint64_t sequence, std::span<const std::uint8_t> sector);
// Writes the stop mark into out (stopMarkSize bytes, at stopMarkOffset of the file): the journal
// stopped recording, and `unprotectedWrites` acknowledged writes went unrecorded since.
void encodeStopMark(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t unprotectedWrites);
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
        // Every record checks but the last write's, cut by the crash: the last slot is incomplete
        // or fails its check and only zeros follow, or a slot that fails its check holds the
        // journal's latest write over a sector whose other slot checks.
        lastRecordCut,
        // The header fails its check (nothing can be read), or records other than the last
        // write's fail theirs: those are skipped, the others still read.
        damaged,
    };
    State state = State::whole;
    std::optional<DriveJournalOrigin> origin; // none: the header is damaged
    std::uint64_t salt = 0;
    std::vector<Record> records;    // the records that check, in the order written
    std::size_t damagedRecords = 0; // records skipped because they fail their check (not the cut one)
    bool lastRecordCut = false;     // the last write was cut short (also when damaged)

    struct Stop {
        // The acknowledged writes the journal did not record after it stopped; none: its mark
        // was cut while being written, the count is not known.
        std::optional<std::uint64_t> unprotectedWrites;
    };
    // The journal stopped recording (its folder was full, read-only or failing): the records do
    // not hold every change the guest was told was written.
    std::optional<Stop> stopped;
};

Contents decode(std::span<const std::uint8_t> file);

// The drive as notices name it: "network TS0 (first.dsk)".
std::string labelOf(const DriveJournalOrigin& origin);

// The image the records make of the base bytes: each record puts its sector at LSN * 256, growing
// the image with 0xFF bytes as the guest's write did.
void apply(std::vector<std::uint8_t>& image, const std::vector<Record>& records);

} // namespace driveJournal
