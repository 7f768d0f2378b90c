#include "Model/Drives/DriveJournalFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Model/Drives/VirtualDrive.h"
#include "common/ContentHash.h"
#include "common/LittleEndian.h"

namespace driveJournal {

namespace {

constexpr char magic[8] = {'T', 'S', 'D', 'R', 'V', 'J', 'N', '2'};
// The magic, the header's length, the salt, base size, base digest, drive number and the two
// lengths of the texts.
constexpr std::size_t fixedHeader = 8 + 4 + 8 + 8 + 8 + 8 + 4 + 4;

constexpr char stopTag[8] = {'S', 'T', 'O', 'P', 'P', 'E', 'D', '1'};

using common::littleEndian::append;
constexpr auto numberAt = common::littleEndian::read;

// The bytes a record's check covers: its LSN, sequence number and sector.
constexpr std::size_t checkedBytes = 8 + 8 + sectorSize;

// Records are read and written a word at a time; the file's numbers are little-endian.
static_assert(std::endian::native == std::endian::little);

std::uint64_t loadWord(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void storeWord(std::uint8_t* bytes, std::uint64_t value) {
    std::memcpy(bytes, &value, sizeof value);
}

std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

std::uint64_t finalMix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDull;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ull;
    return value ^ (value >> 33);
}

// The check of a record at a slot: its LSN, sequence number and the sector's bytes, taken as the
// words of the record in order. Every write of a guest passes through it before it is
// acknowledged, so it is a short one: four independent lanes, each taking two words at a time into
// its rotated lane, the lanes mixed at the end. The sector is read where it is, so an append checks
// the guest's bytes while they are still in the cache instead of reading back what it just stored.
// It tells a torn or stale record from a whole one; it is no defence against someone forging
// records (the file is private to its user).
std::uint64_t recordCheck(std::uint64_t salt, std::uint64_t index, std::uint64_t lsn, std::uint64_t sequence,
                          const std::uint8_t* sector) {
    static_assert(checkedBytes % 64 == 16);
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t offset = 0x2545F4914F6CDD1Dull;
    const std::uint64_t seed = salt + index * 0xC2B2AE3D27D4EB4Full;
    // Two words per multiply: the first, offset, is multiplied and the second added, so a change of
    // either word alone always changes the lane.
    const auto pairOf = [](std::uint64_t first, std::uint64_t second) {
        return (first ^ offset) * multiplier + second;
    };
    // The pair at byte `at` of the record (at >= 16: within the sector).
    const auto pair = [&](std::size_t at) {
        return pairOf(loadWord(sector + at - 16), loadWord(sector + at - 8));
    };
    std::uint64_t lane0 = rotateLeft(seed, 29) + pairOf(lsn, sequence);
    std::uint64_t lane1 = rotateLeft(seed ^ 0x165667B19E3779F9ull, 29) + pair(16);
    std::uint64_t lane2 = rotateLeft(seed + 0x27D4EB2F165667C5ull, 29) + pair(32);
    std::uint64_t lane3 = rotateLeft(~seed, 29) + pair(48);
    for (std::size_t at = 64; at + 64 <= checkedBytes; at += 64) {
        lane0 = rotateLeft(lane0, 29) + pair(at);
        lane1 = rotateLeft(lane1, 29) + pair(at + 16);
        lane2 = rotateLeft(lane2, 29) + pair(at + 32);
        lane3 = rotateLeft(lane3, 29) + pair(at + 48);
    }
    lane0 = rotateLeft(lane0, 29) + pair(checkedBytes - 16);
    return finalMix(lane0 ^ rotateLeft(finalMix(lane1), 17) ^ rotateLeft(finalMix(lane2), 31) ^
                    rotateLeft(finalMix(lane3), 47));
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

std::optional<DriveJournalOrigin> decodeHeader(std::span<const std::uint8_t> file, std::uint64_t& salt) {
    if (file.size() < fixedHeader + 8 || std::memcmp(file.data(), magic, sizeof magic) != 0) {
        return std::nullopt;
    }
    const std::uint64_t length = numberAt(file, 8, 4);
    if (length < fixedHeader + 8 || length > stopMarkOffset || length > file.size()) {
        return std::nullopt;
    }
    if (common::ContentHash::of(file.first(length - 8)) != numberAt(file, length - 8, 8)) {
        return std::nullopt;
    }
    const std::uint64_t transportLength = numberAt(file, 44, 4);
    const std::uint64_t pathLength = numberAt(file, 48, 4);
    if (fixedHeader + transportLength + pathLength + 8 != length) {
        return std::nullopt;
    }
    DriveJournalOrigin origin;
    salt = numberAt(file, 12, 8);
    origin.baseSize = numberAt(file, 20, 8);
    origin.baseDigest = numberAt(file, 28, 8);
    origin.driveNumber = std::int64_t(numberAt(file, 36, 8));
    const auto text = [&](std::size_t at, std::uint64_t size) {
        return std::string(reinterpret_cast<const char*>(file.data() + at), std::size_t(size));
    };
    origin.transport = text(fixedHeader, transportLength);
    origin.imagePath = text(fixedHeader + transportLength, pathLength);
    return origin;
}

// The stop mark's check: its tag and count under the journal's salt.
std::uint64_t stopMarkCheck(std::span<const std::uint8_t> mark, std::uint64_t salt) {
    return common::ContentHash::of(mark.first(stopMarkSize - 8), salt);
}

std::optional<Contents::Stop> decodeStopMark(std::span<const std::uint8_t> file, std::uint64_t salt) {
    if (file.size() < recordsStart) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> mark = file.subspan(stopMarkOffset, stopMarkSize);
    if (allZero(mark)) {
        return std::nullopt;
    }
    Contents::Stop stop;
    if (std::memcmp(mark.data(), stopTag, sizeof stopTag) == 0 &&
        stopMarkCheck(mark, salt) == numberAt(mark, stopMarkSize - 8, 8)) {
        stop.unprotectedWrites = numberAt(mark, 8, 8);
    }
    return stop;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeHeader(const DriveJournalOrigin& origin, std::uint64_t salt) {
    const std::size_t length = fixedHeader + origin.transport.size() + origin.imagePath.size() + 8;
    if (length > stopMarkOffset) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(std::begin(magic), std::end(magic));
    out.reserve(length);
    append(out, length, 4);
    append(out, salt, 8);
    append(out, origin.baseSize, 8);
    append(out, origin.baseDigest, 8);
    append(out, std::uint64_t(origin.driveNumber), 8);
    append(out, origin.transport.size(), 4);
    append(out, origin.imagePath.size(), 4);
    out.insert(out.end(), origin.transport.begin(), origin.transport.end());
    out.insert(out.end(), origin.imagePath.begin(), origin.imagePath.end());
    append(out, common::ContentHash::of(out), 8);
    return out;
}

void encodeRecord(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t index, std::uint64_t lsn,
                  std::uint64_t sequence, std::span<const std::uint8_t> sector) {
    std::uint8_t* record = out.data();
    storeWord(record, lsn);
    storeWord(record + 8, sequence);
    std::memcpy(record + 16, sector.data(), sectorSize);
    storeWord(record + checkedBytes, recordCheck(salt, index, lsn, sequence, sector.data()));
}

void encodeStopMark(std::span<std::uint8_t> out, std::uint64_t salt, std::uint64_t unprotectedWrites) {
    std::memcpy(out.data(), stopTag, sizeof stopTag);
    common::littleEndian::put(out, 8, unprotectedWrites, 8);
    common::littleEndian::put(out, 16, 0, 8);
    common::littleEndian::put(out, stopMarkSize - 8, stopMarkCheck(out, salt), 8);
}

Contents decode(std::span<const std::uint8_t> file) {
    Contents contents;
    contents.origin = decodeHeader(file, contents.salt);
    if (!contents.origin) {
        contents.state = Contents::State::damaged;
        return contents;
    }
    contents.stopped = decodeStopMark(file, contents.salt);
    if (file.size() <= recordsStart) {
        return contents;
    }
    const std::span<const std::uint8_t> body = file.subspan(recordsStart);
    const std::uint64_t lsnLimit = VirtualDrive::maximumImageSize / sectorSize;
    struct Failing {
        std::uint64_t lsn;
        std::uint64_t sequence;
    };
    // Slots that fail their check with more slots after them.
    std::vector<Failing> failing;
    std::size_t at = 0;
    for (std::uint64_t index = 0;; ++index, at += recordSize) {
        const std::span<const std::uint8_t> rest = body.subspan(at);
        if (rest.size() < recordSize) {
            contents.lastRecordCut = !allZero(rest);
            break;
        }
        const std::span<const std::uint8_t> record = rest.first(recordSize);
        const std::uint64_t lsn = numberAt(record, 0, 8);
        const std::uint64_t sequence = numberAt(record, 8, 8);
        if (lsn < lsnLimit && recordCheck(contents.salt, index, lsn, sequence, record.data() + 16) ==
                                  numberAt(record, checkedBytes, 8)) {
            contents.records.push_back({lsn, sequence, record.subspan(16, sectorSize)});
            continue;
        }
        if (allZero(rest)) {
            break;
        }
        if (allZero(rest.subspan(recordSize))) {
            contents.lastRecordCut = true;
            break;
        }
        failing.push_back({lsn, sequence});
    }
    // A write over a sector's older slot that was cut leaves the slot's LSN and sequence number
    // (stored first) and the sector's other slot whole, and it is the journal's latest write; any
    // other failing slot is damage.
    std::uint64_t nextSequence = 0;
    for (const Record& record : contents.records) {
        nextSequence = std::max(nextSequence, record.sequence + 1);
    }
    for (const Failing& slot : failing) {
        const bool cutRewrite = !contents.lastRecordCut && slot.sequence == nextSequence &&
                                std::any_of(contents.records.begin(), contents.records.end(),
                                            [&slot](const Record& record) { return record.lsn == slot.lsn; });
        if (cutRewrite) {
            contents.lastRecordCut = true;
        } else {
            ++contents.damagedRecords;
        }
    }
    if (contents.damagedRecords > 0) {
        contents.state = Contents::State::damaged;
    } else if (contents.lastRecordCut) {
        contents.state = Contents::State::lastRecordCut;
    }
    std::stable_sort(contents.records.begin(), contents.records.end(),
                     [](const Record& a, const Record& b) { return a.sequence < b.sequence; });
    return contents;
}

std::string labelOf(const DriveJournalOrigin& origin) {
    const std::string name = origin.imagePath.substr(origin.imagePath.find_last_of('/') + 1);
    return origin.transport + " TS" + std::to_string(origin.driveNumber) +
           (name.empty() ? "" : " (" + name + ")");
}

void apply(std::vector<std::uint8_t>& image, const std::vector<Record>& records) {
    for (const Record& record : records) {
        const std::size_t start = std::size_t(record.lsn) * sectorSize;
        if (image.size() < start + sectorSize) {
            image.resize(start + sectorSize, 0xFF);
        }
        std::memcpy(image.data() + start, record.bytes.data(), sectorSize);
    }
}

} // namespace driveJournal
