#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "Model/Drives/DriveJournalFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using State = driveJournal::Contents::State;

constexpr std::uint64_t salt = 0x1234'5678'9ABC'DEF0ull;

DriveJournalOrigin origin() {
    return {"network", 1, "/disks/second.dsk", 4608, 0xFEDC'BA98'7654'3210ull};
}

Bytes sector(std::uint8_t fill) {
    return Bytes(driveJournal::sectorSize, fill);
}

// A journal of the origin with one slot for each of the LSNs in turn (the record of slot i filled
// with 'a' + i, sequence i), and the zeros of space reserved after them.
Bytes journal(const std::vector<std::uint64_t>& lsns, std::uint64_t journalSalt = salt) {
    Bytes file = *driveJournal::encodeHeader(origin(), journalSalt);
    file.resize(driveJournal::slotOffset(lsns.size() + 3), 0);
    for (std::size_t index = 0; index < lsns.size(); ++index) {
        driveJournal::encodeRecord(
            std::span(file).subspan(driveJournal::slotOffset(index), driveJournal::recordSize), journalSalt,
            index, lsns[index], index, sector(std::uint8_t('a' + index)));
    }
    return file;
}

std::size_t recordAt(std::size_t index) {
    return driveJournal::slotOffset(index);
}

// LSNs 3, 7, 3 in slots 0..2, then a fourth write of LSN 3 over its older slot (0), filled with 'd'.
Bytes rewritten() {
    Bytes file = journal({3, 7, 3});
    driveJournal::encodeRecord(std::span(file).subspan(recordAt(0), driveJournal::recordSize), salt, 0, 3, 3,
                               sector('d'));
    return file;
}

} // namespace

// What a start makes of a journal the crash left in each shape: every record that checks comes back
// in the order written, a damaged one is skipped and counted while the later ones still come back
// (the latest write cut short over a sector's older slot is no damage, its other slot stands), and
// a record never checks at another place or in another journal.
TEST(DriveJournalFormat, DecodesEachShapeACrashOrADamageLeaves) {
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        State state;
        // The records that come back, in order: LSN and fill.
        std::vector<std::pair<std::uint64_t, char>> records;
        bool hasOrigin = true;
        std::size_t damagedRecords = 0;
        bool lastRecordCut = false;
    };
    const Case cases[] = {
        {"whole",
         [] {
             return journal({3, 7, 3});
         },
         State::whole,
         {{3, 'a'}, {7, 'b'}, {3, 'c'}}},
        {"no records", [] { return journal({}); }, State::whole, {}},
        {"no reserved space",
         [] {
             Bytes file = journal({3, 7});
             file.resize(recordAt(2));
             return file;
         },
         State::whole,
         {{3, 'a'}, {7, 'b'}}},
        {"last record cut short",
         [] {
             Bytes file = journal({3, 7, 9});
             file.resize(recordAt(2) + 100);
             return file;
         },
         State::lastRecordCut,
         {{3, 'a'}, {7, 'b'}},
         true,
         0,
         true},
        {"last record torn, zeros after",
         [] {
             Bytes file = journal({3, 7, 9});
             file[recordAt(2) + 200] ^= 0x01;
             return file;
         },
         State::lastRecordCut,
         {{3, 'a'}, {7, 'b'}},
         true,
         0,
         true},
        {"a rewrite over a sector's older slot", rewritten, State::whole, {{7, 'b'}, {3, 'c'}, {3, 'd'}}},
        {"a rewrite over the older slot cut short",
         [] {
             Bytes file = rewritten();
             file[recordAt(0) + 200] ^= 0x01;
             return file;
         },
         State::lastRecordCut,
         {{7, 'b'}, {3, 'c'}},
         true,
         0,
         true},
        {"an earlier write of a rewritten sector damaged",
         [] {
             Bytes file = journal({3, 7, 3, 9});
             file[recordAt(2) + 200] ^= 0x01;
             return file;
         },
         State::damaged,
         {{3, 'a'}, {7, 'b'}, {9, 'd'}},
         true,
         1},
        {"a damaged record and the last one cut",
         [] {
             Bytes file = journal({3, 7, 9});
             file[recordAt(0) + 100] ^= 0x01;
             file[recordAt(2) + 100] ^= 0x01;
             return file;
         },
         State::damaged,
         {{7, 'b'}},
         true,
         1,
         true},
        {"middle record damaged",
         [] {
             Bytes file = journal({3, 7, 9});
             file[recordAt(1) + 40] ^= 0x01;
             return file;
         },
         State::damaged,
         {{3, 'a'}, {9, 'c'}},
         true,
         1},
        {"a middle record zeroed",
         [] {
             Bytes file = journal({3, 7, 9});
             std::fill(file.begin() + recordAt(1), file.begin() + recordAt(2), 0);
             return file;
         },
         State::damaged,
         {{3, 'a'}, {9, 'c'}},
         true,
         1},
        {"records swapped",
         [] {
             Bytes file = journal({3, 7, 9});
             std::swap_ranges(file.begin() + recordAt(0), file.begin() + recordAt(1),
                              file.begin() + recordAt(1));
             return file;
         },
         State::damaged,
         {{9, 'c'}},
         true,
         2},
        {"a record of another journal",
         [] {
             Bytes file = journal({3, 7});
             const Bytes other = journal({3, 7}, salt + 1);
             std::copy(other.begin() + recordAt(0), other.begin() + recordAt(1), file.begin() + recordAt(0));
             return file;
         },
         State::damaged,
         {{7, 'b'}},
         true,
         1},
        {"header damaged",
         [] {
             Bytes file = journal({3});
             file[30] ^= 0x01;
             return file;
         },
         State::damaged,
         {},
         false},
        {"not a journal", [] { return Bytes(driveJournal::recordsStart * 2, 0); }, State::damaged, {}, false},
        {"empty file", [] { return Bytes(); }, State::damaged, {}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Bytes file = test.file();
        const driveJournal::Contents contents = driveJournal::decode(file);
        EXPECT_EQ(contents.state, test.state);
        std::vector<std::pair<std::uint64_t, char>> records;
        for (const driveJournal::Record& record : contents.records) {
            records.emplace_back(record.lsn, char(record.bytes[0]));
            EXPECT_EQ(Bytes(record.bytes.begin(), record.bytes.end()), sector(record.bytes[0]));
        }
        EXPECT_EQ(records, test.records);
        EXPECT_EQ(contents.damagedRecords, test.damagedRecords);
        EXPECT_EQ(contents.lastRecordCut, test.lastRecordCut);
        EXPECT_FALSE(contents.stopped.has_value());
        ASSERT_EQ(contents.origin.has_value(), test.hasOrigin);
        if (test.hasOrigin) {
            EXPECT_EQ(contents.origin->transport, "network");
            EXPECT_EQ(contents.origin->driveNumber, 1);
            EXPECT_EQ(contents.origin->imagePath, "/disks/second.dsk");
            EXPECT_EQ(contents.origin->baseSize, 4608u);
            EXPECT_EQ(contents.origin->baseDigest, 0xFEDC'BA98'7654'3210ull);
        }
    }
}

// A journal that stopped recording says so, with the count of acknowledged writes it did not
// record; a mark cut while being written still says that it stopped. The records before the stop
// still read.
TEST(DriveJournalFormat, ReadsWhetherAndHowMuchAJournalStopped) {
    const auto stopped = [](std::uint64_t writes, std::uint64_t markSalt) {
        Bytes file = journal({3, 7});
        driveJournal::encodeStopMark(
            std::span(file).subspan(driveJournal::stopMarkOffset, driveJournal::stopMarkSize), markSalt,
            writes);
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::optional<std::uint64_t>> stopped;
    };
    Bytes torn = stopped(41, salt);
    torn[driveJournal::stopMarkOffset + 9] ^= 0x01;
    const Case cases[] = {
        {"recording", journal({3, 7}), std::nullopt},
        {"stopped", stopped(41, salt), std::optional<std::uint64_t>(41)},
        {"stopped at its first write", stopped(1, salt), std::optional<std::uint64_t>(1)},
        {"mark torn", torn, std::optional<std::uint64_t>()},
        {"mark of another journal", stopped(41, salt + 1), std::optional<std::uint64_t>()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const driveJournal::Contents contents = driveJournal::decode(test.file);
        ASSERT_EQ(contents.stopped.has_value(), test.stopped.has_value());
        if (test.stopped) {
            EXPECT_EQ(contents.stopped->unprotectedWrites, *test.stopped);
        }
        EXPECT_EQ(contents.records.size(), 2u);
        EXPECT_EQ(contents.state, State::whole);
    }
}

// Records apply in order, the later write of a sector over the earlier one, and a sector past the
// end grows the image with 0xFF bytes as the guest's write did.
TEST(DriveJournalFormat, AppliesRecordsAsTheGuestWroteThem) {
    const Bytes file = journal({1, 4, 1});
    const driveJournal::Contents contents = driveJournal::decode(file);
    Bytes image(2 * 256 + 10, 0x00);
    driveJournal::apply(image, contents.records);
    Bytes expected(5 * 256, 0xFF);
    std::fill(expected.begin(), expected.begin() + 2 * 256 + 10, 0x00);
    std::fill(expected.begin() + 256, expected.begin() + 512, 'c');
    std::fill(expected.begin() + 4 * 256, expected.end(), 'b');
    EXPECT_EQ(image, expected);
}

// A path too long for the header's page gives no header (the drive then keeps no journal).
TEST(DriveJournalFormat, RefusesAnOriginThatDoesNotFitTheHeader) {
    DriveJournalOrigin long_ = origin();
    long_.imagePath = std::string(driveJournal::recordsStart, 'x');
    EXPECT_FALSE(driveJournal::encodeHeader(long_, salt).has_value());
    // The header ends before the stop mark.
    long_.imagePath = std::string(driveJournal::stopMarkOffset - 60, 'x');
    EXPECT_FALSE(driveJournal::encodeHeader(long_, salt).has_value());
    EXPECT_TRUE(driveJournal::encodeHeader(origin(), salt).has_value());
}

// A record's bytes are those journals left by earlier runs hold: its LSN, sequence number, sector
// and check, little-endian, the check depending on the journal's salt, the slot, the LSN and the
// sequence number. A change here would make the next start refuse the journals a crash left.
TEST(DriveJournalFormat, EncodesRecordsAsJournalsOnDiskHoldThem) {
    struct Case {
        std::uint64_t salt;
        std::uint64_t index;
        std::uint64_t lsn;
        std::uint64_t sequence;
        std::uint64_t check;
    };
    const Case cases[] = {
        {salt, 0, 3, 0, 0x9b80'ac08'cbb7'd20eull},
        {salt, 5, 3, 9, 0x6060'ca55'cd5e'74faull},
        {1, 5, 3, 9, 0xb7e6'5880'62b5'2ea5ull},
        {salt, 5, 630, 9, 0x804a'49c2'1831'fbf8ull},
    };
    Bytes bytes(driveJournal::sectorSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = std::uint8_t(i * 7 + 1);
    }
    const auto number = [](const Bytes& record, std::size_t at) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            value |= std::uint64_t(record[at + i]) << (8 * i);
        }
        return value;
    };
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        const Case& test = cases[at];
        SCOPED_TRACE("case " + std::to_string(at));
        Bytes record(driveJournal::recordSize, 0xAA);
        driveJournal::encodeRecord(record, test.salt, test.index, test.lsn, test.sequence, bytes);
        EXPECT_EQ(number(record, 0), test.lsn);
        EXPECT_EQ(number(record, 8), test.sequence);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), record.begin() + 16));
        EXPECT_EQ(number(record, 16 + driveJournal::sectorSize), test.check);
    }
}
