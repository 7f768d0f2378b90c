#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Model/Drives/VirtualDrive.h"
#include "TemporaryFolder.h"
#include "common/ContentHash.h"

namespace {

using Bytes = VirtualDrive::Bytes;

// A journal store in memory: what each journal was told, in order.
class RecordingStore : public DriveJournalStore {
  public:
    struct Journal : DriveWriteJournal {
        DriveJournalOrigin origin;
        std::vector<std::pair<std::uint64_t, Bytes>> records;
        bool discarded = false;

        bool append(std::uint64_t lsn, std::span<const std::uint8_t> sector) override {
            EXPECT_FALSE(discarded);
            records.emplace_back(lsn, Bytes(sector.begin(), sector.end()));
            return true;
        }
        void discard() override { discarded = true; }
    };

    std::shared_ptr<DriveWriteJournal> begin(const DriveJournalOrigin& origin) override {
        auto journal = std::make_shared<Journal>();
        journal->origin = origin;
        journals.push_back(journal);
        return journal;
    }

    std::vector<std::shared_ptr<Journal>> journals;
};

Bytes sectorOf(std::uint8_t value) {
    return Bytes(256, value);
}

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    return bytes;
}

struct JournaledDrive {
    JournaledDrive() : image(pattern(10 * 256)), path(folder.write("disk.dsk", image)) {
        drive = std::make_unique<VirtualDrive>(0, path);
        drive->setJournalStore(store, "serial");
        drive->setDiscardedImageHandler([this](Bytes discarded, std::shared_ptr<GuestChanges> changes) {
            handedOn.emplace_back(std::move(discarded), std::move(changes));
        });
    }

    int write(std::int64_t lsn, std::uint8_t fill) { return drive->writeSector(lsn, sectorOf(fill), false); }

    TemporaryFolder folder;
    Bytes image;
    std::string path;
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    std::unique_ptr<VirtualDrive> drive;
    std::vector<std::pair<Bytes, std::shared_ptr<GuestChanges>>> handedOn;
};

} // namespace

// Every accepted write is recorded before the drive answers it, in a journal that names the
// file's bytes it applies to; a refused write is not.
TEST(DriveJournaling, RecordsEachAcceptedWriteAgainstTheFilesBytes) {
    JournaledDrive disk;
    ASSERT_EQ(disk.write(2, 0x41), VirtualDrive::statusOK);
    ASSERT_EQ(disk.write(12, 0x42), VirtualDrive::statusOK); // grows the image
    ASSERT_EQ(disk.write(2, 0x43), VirtualDrive::statusOK);
    disk.drive->beginEditorLease();
    EXPECT_EQ(disk.write(3, 0x44), VirtualDrive::statusBadUnit);

    ASSERT_EQ(disk.store->journals.size(), 1u);
    const auto& journal = *disk.store->journals[0];
    EXPECT_EQ(journal.origin.transport, "serial");
    EXPECT_EQ(journal.origin.driveNumber, 0);
    EXPECT_EQ(journal.origin.imagePath, disk.path);
    EXPECT_EQ(journal.origin.baseSize, disk.image.size());
    EXPECT_EQ(journal.origin.baseDigest, common::ContentHash::of(disk.image));
    const std::vector<std::pair<std::uint64_t, Bytes>> expected{
        {2, sectorOf(0x41)}, {12, sectorOf(0x42)}, {2, sectorOf(0x43)}};
    EXPECT_EQ(journal.records, expected);
    EXPECT_FALSE(journal.discarded);
}

// The journal goes exactly when its records are safe elsewhere: saved into the file, applied by the
// editor, or handed on with the image that a reload replaces (discarded later, by whoever keeps
// that image); it stays when the editor gives the drive back unchanged.
TEST(DriveJournaling, DropsTheJournalOnlyWhenItsChangesAreSafeElsewhere) {
    struct Case {
        const char* name;
        std::function<void(JournaledDrive&)> act;
        bool discarded;
        bool handedOn;
    };
    const Case cases[] = {
        {"saved", [](JournaledDrive& disk) { disk.drive->save(); }, true, false},
        {"saved elsewhere", [](JournaledDrive& disk) { disk.drive->save(disk.folder.file("copy.dsk")); },
         true, false},
        {"editor applied",
         [](JournaledDrive& disk) {
             auto lease = disk.drive->beginEditorLease();
             disk.drive->finishEditorLease(
                 lease.token, VirtualDrive::LoadedImage::of(Bytes(lease.image.begin(), lease.image.end())));
         },
         true, false},
        {"editor cancelled",
         [](JournaledDrive& disk) {
             auto lease = disk.drive->beginEditorLease();
             disk.drive->finishEditorLease(lease.token, std::nullopt);
         },
         false, false},
        {"reloaded", [](JournaledDrive& disk) { disk.drive->reload(); }, false, true},
        {"reload unreadable",
         [](JournaledDrive& disk) {
             std::filesystem::remove(disk.path);
             disk.drive->reload();
         },
         false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        JournaledDrive disk;
        ASSERT_EQ(disk.write(4, 0x50), VirtualDrive::statusOK);
        test.act(disk);
        ASSERT_EQ(disk.store->journals.size(), 1u);
        EXPECT_EQ(disk.store->journals[0]->discarded, test.discarded);
        ASSERT_EQ(disk.handedOn.size(), test.handedOn ? 1u : 0u);
        if (test.handedOn) {
            EXPECT_EQ(disk.handedOn[0].second->state(), GuestChanges::State::leftDrive);
            disk.handedOn[0].second->copyEnded(disk.handedOn[0].second->copyStarts(), true);
            EXPECT_TRUE(disk.store->journals[0]->discarded);
        }
        // A write after a new baseline begins a new journal; otherwise the same one goes on.
        ASSERT_EQ(disk.write(5, 0x51), VirtualDrive::statusOK);
        EXPECT_EQ(disk.store->journals.size(), test.discarded || test.handedOn ? 2u : 1u);
    }
}

// The editor's image comes with the digest made where its bytes were (the editor's worker): the
// next journal names that digest, and the drive hashes nothing on the thread serving the guest.
TEST(DriveJournaling, AJournalAfterTheEditorsImageStartsFromTheDigestHandedWithIt) {
    JournaledDrive disk;
    const auto lease = disk.drive->beginEditorLease();
    const Bytes applied(4 * 256, 0x7E);
    disk.drive->finishEditorLease(lease.token, VirtualDrive::LoadedImage{applied, 0x5EED});
    ASSERT_EQ(disk.write(1, 0x70), VirtualDrive::statusOK);

    ASSERT_EQ(disk.store->journals.size(), 1u);
    EXPECT_EQ(disk.store->journals[0]->origin.baseSize, applied.size());
    EXPECT_EQ(disk.store->journals[0]->origin.baseDigest, 0x5EEDu);
}

// A journal goes only once a recovery copy that holds all of its writes is durable: a failed copy
// leaves it with the drive for the next copy, and so does a copy that writes overtook. After a
// journal went, the next write begins one that first records every sector still differing from
// the file, the grown ones too, so no journal ever depends on one that was discarded.
TEST(DriveJournaling, AJournalGoesOnlyWithADurableCopyOfAllItsWrites) {
    struct Case {
        const char* name;
        bool durable;
        bool writeDuringCopy;
        GuestChanges::State after;
    };
    const Case cases[] = {
        {"durable", true, false, GuestChanges::State::discarded},
        {"failed", false, false, GuestChanges::State::keptForRetry},
        {"overtaken", true, true, GuestChanges::State::journaled},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        JournaledDrive disk;
        ASSERT_EQ(disk.write(1, 0x61), VirtualDrive::statusOK);
        ASSERT_EQ(disk.write(11, 0x62), VirtualDrive::statusOK);
        std::optional<VirtualDrive::ChangesForCopy> copy = disk.drive->changesForCopy();
        ASSERT_TRUE(copy);
        EXPECT_EQ(disk.drive->changesState(), GuestChanges::State::beingCopied);
        if (test.writeDuringCopy) {
            ASSERT_EQ(disk.write(2, 0x64), VirtualDrive::statusOK);
        }
        disk.drive->finishCopy(copy->ticket, test.durable);
        EXPECT_EQ(disk.drive->changesState(), test.after);
        EXPECT_EQ(disk.store->journals[0]->discarded, test.after == GuestChanges::State::discarded);
        ASSERT_EQ(disk.write(3, 0x63), VirtualDrive::statusOK);
        ASSERT_EQ(disk.store->journals.size(), test.after == GuestChanges::State::discarded ? 2u : 1u);
        if (test.after == GuestChanges::State::discarded) {
            const auto& next = *disk.store->journals[1];
            EXPECT_EQ(next.origin.baseSize, disk.image.size());
            EXPECT_EQ(next.origin.baseDigest, common::ContentHash::of(disk.image));
            const std::vector<std::pair<std::uint64_t, Bytes>> expected{
                {1, sectorOf(0x61)}, {10, sectorOf(0xFF)}, {11, sectorOf(0x62)}, {3, sectorOf(0x63)}};
            EXPECT_EQ(next.records, expected);
        }
        disk.drive->dropChanges();
        EXPECT_TRUE(disk.store->journals.back()->discarded);
    }
}

// A guest write made while the image is being saved is recorded at once in the journal of the old
// bytes; once the save has written the file, the journal of the new bytes begins from the digest
// the save handed over (not hashed again) and holds that write. A save that failed keeps the old
// journal, which already holds everything.
TEST(DriveJournaling, WritesDuringASaveAreJournaledAgainstTheBytesTheyApplyTo) {
    for (const bool written : {true, false}) {
        SCOPED_TRACE(written ? "written" : "failed");
        JournaledDrive disk;
        ASSERT_EQ(disk.write(4, 0x50), VirtualDrive::statusOK);
        const auto job = disk.drive->beginSave();
        const Bytes saved(job.image.begin(), job.image.end());
        ASSERT_EQ(disk.write(5, 0x60), VirtualDrive::statusOK);
        ASSERT_EQ(disk.store->journals.size(), 1u);
        EXPECT_EQ(disk.store->journals[0]->records.back(),
                  (std::pair<std::uint64_t, Bytes>{5, sectorOf(0x60)}));

        constexpr std::uint64_t handedDigest = 0x1234;
        if (written) {
            disk.drive->finishSave(std::nullopt, handedDigest);
        } else {
            EXPECT_THROW(disk.drive->finishSave(std::nullopt, FileError(FileError::Code::fileWriteUnknown)),
                         FileError);
        }
        EXPECT_EQ(disk.drive->readSector(5, false).bytes[0], 0x60);
        EXPECT_EQ(disk.store->journals[0]->discarded, written);
        if (written) {
            ASSERT_EQ(disk.store->journals.size(), 2u);
            const auto& next = *disk.store->journals[1];
            EXPECT_EQ(next.origin.baseDigest, handedDigest);
            EXPECT_EQ(next.origin.baseSize, saved.size());
            EXPECT_EQ(next.records, (std::vector<std::pair<std::uint64_t, Bytes>>{{5, sectorOf(0x60)}}));
            EXPECT_TRUE(disk.drive->matchesBaseline(saved));
        } else {
            EXPECT_EQ(disk.store->journals.size(), 1u);
            EXPECT_TRUE(disk.drive->matchesBaseline(disk.image));
        }
    }
}
