#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"
#include "TemporaryFolder.h"
#include "common/ContentHash.h"

namespace fs = std::filesystem;
using Bytes = VirtualDrive::Bytes;

namespace {

Bytes pattern(std::size_t size, std::uint8_t seed = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + seed + i / 256);
    }
    return bytes;
}

Bytes sectorOf(std::uint8_t value) {
    return Bytes(256, value);
}

Bytes slice(const Bytes& bytes, std::size_t start, std::size_t count = 256) {
    return Bytes(bytes.begin() + start, bytes.begin() + start + count);
}

Bytes toBytes(const VirtualDrive::Sector& sector) {
    return Bytes(sector.begin(), sector.end());
}

FileError::Code codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no FileError thrown";
    return FileError::Code::fileReadUnknown;
}

const Bytes zeros(256, 0);

} // namespace

TEST(VirtualDrive, DriveWithoutFileServesZerosAndGrowsWithFF) {
    VirtualDrive drive(3);
    EXPECT_EQ(drive.driveNumber(), 3);
    EXPECT_EQ(drive.imagePath(), "");
    auto read = drive.readSector(0, false);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(toBytes(read.bytes), zeros);

    EXPECT_EQ(drive.writeSector(2, sectorOf(0x5A), false), 0);
    auto snapshot = drive.recoverySnapshotIfChanged();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 768u);
    EXPECT_EQ(slice(*snapshot, 0, 512), Bytes(512, 0xFF));
    EXPECT_EQ(slice(*snapshot, 512), sectorOf(0x5A));
    EXPECT_EQ(toBytes(drive.readSector(2, false).bytes), sectorOf(0x5A));
}

TEST(VirtualDrive, TrailingPartialSectorIsPastTheEndAndAWriteCompletesIt) {
    TemporaryFolder folder;
    Bytes image = pattern(300);
    VirtualDrive drive(0, folder.write("odd.dsk", image));
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), slice(image, 0));
    auto read = drive.readSector(1, false);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(toBytes(read.bytes), zeros);

    EXPECT_EQ(drive.writeSector(1, sectorOf(0x11), false), 0);
    auto snapshot = drive.recoverySnapshotIfChanged();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->size(), 512u);
    EXPECT_EQ(slice(*snapshot, 0), slice(image, 0));
    EXPECT_EQ(slice(*snapshot, 256), sectorOf(0x11));
}

TEST(VirtualDrive, HDBDOSGeometryNeedsAFullDiskAndAnLSNBelow630) {
    TemporaryFolder folder;
    Bytes image = pattern(VirtualDrive::hdbDOSImageSize);
    VirtualDrive full(0, folder.write("full.dsk", image));
    for (std::int64_t lsn : {0, 1, 315, 629}) {
        auto read = full.readSector(lsn, true);
        EXPECT_EQ(read.status, 0) << lsn;
        EXPECT_EQ(toBytes(read.bytes), slice(image, static_cast<std::size_t>(lsn) * 256)) << lsn;
    }
    EXPECT_EQ(full.readSector(630, true).status, 240);
    EXPECT_EQ(full.writeSector(630, sectorOf(1), true), 240);
    EXPECT_FALSE(full.recoverySnapshotIfChanged()); // never grows under the geometry
    EXPECT_EQ(full.readSector(630, false).status, 0);

    for (std::size_t size : {std::size_t(0), std::size_t(256), VirtualDrive::hdbDOSImageSize - 256,
                             VirtualDrive::hdbDOSImageSize + 256}) {
        VirtualDrive other(1, folder.write("other.dsk", pattern(size)));
        auto read = other.readSector(0, true);
        EXPECT_EQ(read.status, 240) << size;
        EXPECT_EQ(toBytes(read.bytes), zeros);
        EXPECT_EQ(other.writeSector(0, sectorOf(1), true), 240) << size;
        EXPECT_FALSE(other.recoverySnapshotIfChanged());
    }
}

TEST(VirtualDrive, RefusedSectorAccessGives240AndChangesNothing) {
    TemporaryFolder folder;
    Bytes image = pattern(1024);
    VirtualDrive drive(0, folder.write("a.dsk", image));
    for (std::int64_t lsn :
         {std::int64_t(-1), VirtualDrive::lsnLimit, std::numeric_limits<std::int64_t>::max()}) {
        auto read = drive.readSector(lsn, false);
        EXPECT_EQ(read.status, 240) << lsn;
        EXPECT_EQ(toBytes(read.bytes), zeros);
        EXPECT_EQ(drive.writeSector(lsn, sectorOf(1), false), 240) << lsn;
    }
    // The last LSN whose end fits in 64 bits reads past the end without overflow.
    EXPECT_EQ(drive.readSector(VirtualDrive::lsnLimit - 1, false).status, 0);
    for (std::size_t size : {0, 1, 255, 257, 512}) {
        EXPECT_EQ(drive.writeSector(0, Bytes(size, 1), false), 240) << size;
    }
    // Growth past the image cap is refused.
    const std::int64_t firstLSNPastCap = VirtualDrive::maximumImageSize / 256;
    EXPECT_EQ(drive.writeSector(firstLSNPastCap, sectorOf(1), false), 240);
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
}

TEST(VirtualDrive, LeaseRefusesTheGuestAndEveryFileOperation) {
    TemporaryFolder folder;
    Bytes image = pattern(1024);
    std::string path = folder.write("a.dsk", image);
    VirtualDrive drive(0, path);
    ASSERT_EQ(drive.writeSector(0, sectorOf(0xEE), false), 0);
    common::Uuid identity = drive.mediaIdentity();

    auto lease = drive.beginEditorLease();
    EXPECT_TRUE(drive.isBeingEdited());
    EXPECT_EQ(slice(Bytes(lease.image.begin(), lease.image.end()), 0), sectorOf(0xEE));
    EXPECT_TRUE(drive.matchesBaseline(image));
    EXPECT_FALSE(drive.matchesBaseline(lease.image));
    EXPECT_EQ(drive.mediaIdentity(), identity);

    auto read = drive.readSector(1, false);
    EXPECT_EQ(read.status, 240);
    EXPECT_EQ(toBytes(read.bytes), zeros);
    EXPECT_EQ(drive.writeSector(1, sectorOf(1), false), 240);
    drive.reload();
    EXPECT_EQ(drive.mediaIdentity(), identity);
    EXPECT_EQ(codeOf([&] { drive.save(); }), FileError::Code::fileLocking);
    EXPECT_EQ(codeOf([&] { drive.recoverySnapshotIfChanged(); }), FileError::Code::fileLocking);
    // An ending that cannot wait for the lease still gets the image the guest wrote.
    auto guestImage = drive.recoverySnapshotIfChanged(VirtualDrive::WhileLeased::readGuestImage);
    ASSERT_TRUE(guestImage);
    EXPECT_EQ(slice(*guestImage, 0), sectorOf(0xEE));
    EXPECT_EQ(codeOf([&] { drive.loadProfileStorage(); }), FileError::Code::fileLocking);
    EXPECT_EQ(codeOf([&] { drive.beginEditorLease(); }), FileError::Code::fileLocking);
    EXPECT_EQ(codeOf([&] { drive.finishEditorLease(common::Uuid::random(), std::nullopt); }),
              FileError::Code::fileLocking);
    EXPECT_TRUE(drive.isBeingEdited());
    EXPECT_EQ(TemporaryFolder::read(path), image);

    // Ending without a replacement keeps the guest's writes and the identity.
    drive.finishEditorLease(lease.token, std::nullopt);
    EXPECT_FALSE(drive.isBeingEdited());
    EXPECT_EQ(drive.mediaIdentity(), identity);
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), sectorOf(0xEE));
    EXPECT_EQ(codeOf([&] { drive.finishEditorLease(lease.token, std::nullopt); }),
              FileError::Code::fileLocking);
}

// A drive leaving the host gives its changed image away as it is: the bytes it held, no copy. It is
// then left without an image and reads its file again if used; an unchanged or leased one keeps its.
TEST(VirtualDrive, TakingTheChangedImageHandsOverTheHeldBytes) {
    TemporaryFolder folder;
    const Bytes image = sectorOf(0x11);
    const std::string path = folder.write("taken.dsk", image);
    VirtualDrive drive(0, path);
    EXPECT_FALSE(drive.takeChangedImage());
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), image);

    ASSERT_EQ(drive.writeSector(0, sectorOf(0x22), false), 0);
    auto lease = drive.beginEditorLease();
    const std::uint8_t* held = lease.image.data();
    EXPECT_EQ(codeOf([&] { drive.takeChangedImage(); }), FileError::Code::fileLocking);
    drive.finishEditorLease(lease.token, std::nullopt);

    std::optional<VirtualDrive::LeavingChanges> taken = drive.takeChangedImage();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->image, sectorOf(0x22));
    EXPECT_EQ(taken->image.data(), held);
    EXPECT_FALSE(drive.takeChangedImage());
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), image);
}

TEST(VirtualDrive, LeaseEndedWithAReplacementTakesItAsImageAndBaseline) {
    VirtualDrive drive(1);
    ASSERT_EQ(drive.writeSector(0, sectorOf(1), false), 0);
    common::Uuid identity = drive.mediaIdentity();
    auto lease = drive.beginEditorLease();
    EXPECT_EQ(drive.readSector(0, false).status, 240);
    drive.finishEditorLease(lease.token, VirtualDrive::LoadedImage::of(Bytes(700, 0x42)));
    EXPECT_NE(drive.mediaIdentity(), identity);
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
    EXPECT_EQ(toBytes(drive.readSector(2, false).bytes), zeros); // 700 bytes: sector 2 is partial
    EXPECT_EQ(toBytes(drive.readSector(1, false).bytes), sectorOf(0x42));
}

// The lease hands over the drive's own image, not a copy of it: the image it shows is the very one
// the drive lets go of when it goes, and it holds the guest's last writes.
TEST(VirtualDrive, ALeaseShowsTheDrivesOwnImageWithoutACopy) {
    const Bytes image = pattern(64 * 256, 3);
    const std::uint8_t* released = nullptr;
    std::span<const std::uint8_t> leased;
    {
        VirtualDrive drive(0, {}, VirtualDrive::LoadedImage::of(image));
        drive.setImageReleaser([&released](Bytes gone) { released = gone.data(); });
        ASSERT_EQ(drive.writeSector(5, sectorOf(0x5A), false), 0);
        auto lease = drive.beginEditorLease();
        leased = lease.image;
        Bytes expected = image;
        std::fill_n(expected.begin() + 5 * 256, 256, 0x5A);
        EXPECT_EQ(Bytes(leased.begin(), leased.end()), expected);
        drive.finishEditorLease(lease.token, std::nullopt);
    }
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released, leased.data());
}

TEST(VirtualDrive, LeaseNeedsANonEmptyImage) {
    VirtualDrive drive(0);
    EXPECT_EQ(codeOf([&] { drive.beginEditorLease(); }), FileError::Code::fileReadCorruptFile);
    ASSERT_EQ(drive.writeSector(0, sectorOf(3), false), 0);
    auto lease = drive.beginEditorLease();
    EXPECT_EQ(Bytes(lease.image.begin(), lease.image.end()), sectorOf(3));
    EXPECT_TRUE(drive.matchesBaseline(Bytes{}));
    EXPECT_FALSE(drive.matchesBaseline(lease.image));
}

TEST(VirtualDrive, RecoverySnapshotComparesContentsWithTheBaseline) {
    TemporaryFolder folder;
    Bytes image = pattern(512);
    std::string path = folder.write("a.dsk", image);
    VirtualDrive drive(0, path);
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
    ASSERT_EQ(drive.writeSector(1, sectorOf(0), false), 0);
    auto snapshot = drive.recoverySnapshotIfChanged();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(slice(*snapshot, 256), sectorOf(0));
    // Writing the original bytes back leaves nothing to recover.
    ASSERT_EQ(drive.writeSector(1, slice(image, 256), false), 0);
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
    // The file changes only through save, which makes the image the new baseline.
    ASSERT_EQ(drive.writeSector(0, sectorOf(7), false), 0);
    EXPECT_EQ(TemporaryFolder::read(path), image);
    drive.save();
    EXPECT_EQ(slice(TemporaryFolder::read(path), 0), sectorOf(7));
    EXPECT_FALSE(drive.recoverySnapshotIfChanged());
}

TEST(VirtualDrive, SaveNeedsATargetAndAdoptsANamedPath) {
    TemporaryFolder folder;
    VirtualDrive drive(2);
    ASSERT_EQ(drive.writeSector(0, sectorOf(0xAB), false), 0);
    EXPECT_EQ(codeOf([&] { drive.save(); }), FileError::Code::fileNoSuchFile);
    EXPECT_EQ(codeOf([&] { drive.save(std::string()); }), FileError::Code::fileNoSuchFile);
    common::Uuid identity = drive.mediaIdentity();

    std::string target = folder.file("new.dsk");
    drive.save(target);
    EXPECT_EQ(drive.imagePath(), target);
    EXPECT_EQ(TemporaryFolder::read(target), sectorOf(0xAB));
    EXPECT_EQ(drive.mediaIdentity(), identity);
    EXPECT_EQ(drive.profileReference().imagePath, target);
}

TEST(VirtualDrive, FailedSaveChangesNothingAndSaveKeepsTheFileMode) {
    TemporaryFolder folder;
    std::string path = folder.write("a.dsk", pattern(512));
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    VirtualDrive drive(0, path);
    ASSERT_EQ(drive.writeSector(0, sectorOf(1), false), 0);

    EXPECT_THROW(drive.save(folder.file("missing/b.dsk")), FileError);
    EXPECT_EQ(drive.imagePath(), path);
    EXPECT_TRUE(drive.recoverySnapshotIfChanged());

    drive.save();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST(VirtualDrive, IdentityChangesOnReloadNotOnGuestWrites) {
    TemporaryFolder folder;
    Bytes image = pattern(512);
    std::string path = folder.write("a.dsk", image);
    VirtualDrive drive(0, path);
    common::Uuid before = drive.mediaIdentity();
    ASSERT_EQ(drive.writeSector(0, sectorOf(1), false), 0);
    EXPECT_EQ(drive.mediaIdentity(), before);

    drive.reload();
    common::Uuid reloaded = drive.mediaIdentity();
    EXPECT_NE(reloaded, before);
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), slice(image, 0)); // the write is gone
    EXPECT_NE(VirtualDrive(0).mediaIdentity(), VirtualDrive(0).mediaIdentity());

    // A reload whose file is gone says why and keeps the image, the guest's changes and the
    // identity: the guest goes on with the disk it had.
    ASSERT_EQ(drive.writeSector(1, sectorOf(0x44), false), 0);
    fs::remove(path);
    const auto failed = drive.reload();
    EXPECT_EQ(failed.outcome, VirtualDrive::ReloadResult::Outcome::unreadable);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code(), FileError::Code::fileReadNoSuchFile);
    EXPECT_EQ(drive.mediaIdentity(), reloaded);
    EXPECT_EQ(toBytes(drive.readSector(1, false).bytes), sectorOf(0x44));
    EXPECT_TRUE(drive.recoverySnapshotIfChanged());
    folder.write("a.dsk", sectorOf(0x33));
    EXPECT_EQ(drive.reload().outcome, VirtualDrive::ReloadResult::Outcome::reloaded);
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), sectorOf(0x33));
}

TEST(VirtualDrive, AReloadReadElsewhereIsRefusedWhenALeaseWasTakenMeanwhile) {
    TemporaryFolder folder;
    std::string path = folder.write("a.dsk", sectorOf(0x01));
    VirtualDrive drive(0, path);
    using Outcome = VirtualDrive::ReloadResult::Outcome;
    struct Case {
        const char* name;
        std::function<VirtualDrive::ImageRead()> read;
        bool leased;
        Outcome outcome;
        std::uint8_t firstByte;
    };
    const std::vector<Case> cases = {
        {"read, free", [&] { return VirtualDrive::readImageFile(folder.write("a.dsk", sectorOf(0x02))); },
         false, Outcome::reloaded, 0x02},
        {"read, leased", [&] { return VirtualDrive::readImageFile(folder.write("a.dsk", sectorOf(0x03))); },
         true, Outcome::refusedWhileEdited, 0x02},
        {"unreadable", [&] { return VirtualDrive::readImageFile(folder.file("gone.dsk")); }, false,
         Outcome::unreadable, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const common::Uuid before = drive.mediaIdentity();
        // The file is read first (a pool thread's part), then the lease may be taken.
        VirtualDrive::ImageRead read = c.read();
        std::optional<VirtualDrive::EditorLease> lease;
        if (c.leased) {
            lease = drive.beginEditorLease();
        }
        EXPECT_EQ(drive.finishReload(std::move(read)).outcome, c.outcome);
        if (lease) {
            drive.finishEditorLease(lease->token, std::nullopt);
        }
        EXPECT_EQ(drive.readSector(0, false).bytes[0], c.firstByte);
        EXPECT_EQ(drive.mediaIdentity() != before, c.outcome == Outcome::reloaded);
    }
    VirtualDrive memory(1);
    EXPECT_EQ(memory.finishReload(VirtualDrive::readImageFile(path)).outcome, Outcome::noImageFile);
}

TEST(VirtualDrive, ReloadOfADriveWithoutFileKeepsItsImage) {
    VirtualDrive drive(0);
    ASSERT_EQ(drive.writeSector(0, sectorOf(9), false), 0);
    common::Uuid identity = drive.mediaIdentity();
    drive.reload();
    drive.reloadStorage(false);
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), sectorOf(9));
    EXPECT_EQ(drive.mediaIdentity(), identity);
}

TEST(VirtualDrive, ProfileDriveLoadsOnDemandAndRemembersAFailedLoad) {
    TemporaryFolder folder;
    DiskReference reference{2, folder.file("p.dsk"), Bytes{1, 2, 3}};
    {
        folder.write("p.dsk", sectorOf(0x21));
        VirtualDrive drive(reference);
        EXPECT_EQ(drive.profileReference(), reference);
        EXPECT_FALSE(drive.recoverySnapshotIfChanged()); // no load is tried for a snapshot
        EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), sectorOf(0x21)); // loaded on demand
    }
    fs::remove(folder.file("p.dsk"));
    VirtualDrive drive(reference);
    common::Uuid identity = drive.mediaIdentity();
    EXPECT_EQ(codeOf([&] { drive.loadProfileStorage(); }), FileError::Code::fileReadNoSuchFile);
    folder.write("p.dsk", sectorOf(0x22));
    // After a failed profile load only a reload tries the file again.
    EXPECT_EQ(drive.readSector(0, false).status, 240);
    EXPECT_EQ(drive.writeSector(0, sectorOf(1), false), 240);
    EXPECT_EQ(codeOf([&] { drive.beginEditorLease(); }), FileError::Code::fileReadCorruptFile);
    EXPECT_EQ(codeOf([&] { drive.save(); }), FileError::Code::fileReadCorruptFile);
    drive.loadProfileStorage();
    EXPECT_EQ(drive.mediaIdentity(), identity);
    EXPECT_EQ(toBytes(drive.readSector(0, false).bytes), sectorOf(0x22));
}

TEST(VirtualDrive, MakingADriveFromAnUnusableFileThrows) {
    TemporaryFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    {
        // A sparse file one byte over the cap costs no disk space.
        std::ofstream big(folder.file("big.dsk"), std::ios::binary);
    }
    fs::resize_file(folder.file("big.dsk"), VirtualDrive::maximumImageSize + 1);
    struct Case {
        std::string path;
        FileError::Code code;
    };
    const Case cases[] = {
        {folder.file("missing.dsk"), FileError::Code::fileReadNoSuchFile},
        {"", FileError::Code::fileReadNoSuchFile},
        {folder.path().string(), FileError::Code::fileReadUnknown},
        {folder.file("pipe"), FileError::Code::fileReadUnknown},
        {"/dev/zero", FileError::Code::fileReadUnknown},
        {folder.file("big.dsk"), FileError::Code::fileReadTooLarge},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { VirtualDrive drive(0, c.path); }), c.code) << c.path;
    }
}

TEST(VirtualDrive, SectorAccessFromSeveralThreads) {
    VirtualDrive drive(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&drive, t] {
            for (int i = 0; i < 200; ++i) {
                drive.writeSector(t * 200 + i, sectorOf(static_cast<std::uint8_t>(t + 1)), false);
                drive.readSector(i, false);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(toBytes(drive.readSector(t * 200 + 199, false).bytes),
                  sectorOf(static_cast<std::uint8_t>(t + 1)));
    }
}

// The copy-on-write baseline answers as a whole copy of the bytes last loaded, saved or handed
// back would: after each step of a run of guest writes (over the odd-sized end, growing the
// image, writing original bytes back, writing one sector twice), saves and handed-back images.
TEST(VirtualDrive, TheBaselineAnswersAsAWholeCopyWould) {
    TemporaryFolder folder;
    const Bytes original = pattern(1000);
    const std::string path = folder.write("cow.dsk", original);
    VirtualDrive drive(0, path);
    Bytes image = original;
    Bytes baseline = original;

    const auto write = [&](std::int64_t lsn, const Bytes& sector) {
        ASSERT_EQ(drive.writeSector(lsn, sector, false), 0);
        const std::size_t end = static_cast<std::size_t>(lsn + 1) * 256;
        if (image.size() < end) {
            image.resize(end, 0xFF);
        }
        std::copy(sector.begin(), sector.end(), image.begin() + lsn * 256);
    };
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const auto snapshot = drive.recoverySnapshotIfChanged();
        EXPECT_EQ(snapshot.has_value(), image != baseline);
        if (snapshot) {
            EXPECT_EQ(*snapshot, image);
        }
        EXPECT_TRUE(drive.matchesBaseline(baseline));
        Bytes other = baseline;
        other[other.size() / 2] ^= 1;
        EXPECT_FALSE(drive.matchesBaseline(other));
        EXPECT_EQ(drive.matchesBaseline(image), image == baseline);
    };

    check("loaded");
    write(1, sectorOf(0x11));
    check("one sector written");
    write(1, sectorOf(0x12));
    check("the same sector written again");
    write(1, slice(original, 256));
    check("its original bytes written back");
    write(3, sectorOf(0x33));
    check("the partial last sector written, the image grown to 1024 bytes");
    Bytes oldEnd(original.begin() + 768, original.end());
    oldEnd.resize(256, 0xFF);
    write(3, oldEnd);
    check("the partial sector's old bytes written back, still grown");
    write(0, sectorOf(0x01));
    write(5, sectorOf(0x55));
    check("grown further");
    drive.save();
    baseline = image;
    check("saved");
    write(2, sectorOf(0x22));
    check("written after the save");
    auto lease = drive.beginEditorLease();
    EXPECT_TRUE(drive.matchesBaseline(baseline));
    drive.finishEditorLease(lease.token, VirtualDrive::LoadedImage::of(pattern(700, 5)));
    image = baseline = pattern(700, 5);
    check("handed back");
    write(2, sectorOf(0x02));
    check("written after the hand-back");
    drive.reload();
    image = baseline = TemporaryFolder::read(path);
    check("reloaded");
}

// A profile's drive remembers its image file (in its reference); at the next start a file replaced
// by another one or cut short since then, or one that is not a whole number of sectors, is said in
// the drive's problem text. A save by the drive makes the file its own again. A bookmark of another
// kind stays as it is.
TEST(VirtualDrive, AnImageFileReplacedOrCutShortSinceTheProfileKnewItIsSaid) {
    const std::string replaced = "The image file was replaced since it was last used.";
    const std::string shorter =
        "The image file is shorter than when it was last used (80,640 of 161,280 bytes).";
    const std::string odd = "The image file's 161,281 bytes are not a whole number of 256-byte sectors.";
    struct Case {
        const char* name;
        std::function<void(const std::string& path, TemporaryFolder& folder)> meanwhile;
        std::string problem;
        std::string afterSave; // of a drive made from the saving drive's reference
        Bytes bookmark = {};   // the first reference's: empty (a new profile) or another kind's
    };
    const auto appendByte = [](const std::string& path, TemporaryFolder&) {
        std::ofstream(path, std::ios::binary | std::ios::app).put('x');
    };
    const auto replaceBy = [](std::size_t size) {
        return [size](const std::string& path, TemporaryFolder& folder) {
            fs::rename(folder.write("other.dsk", pattern(size, 7)), path);
        };
    };
    const Case cases[] = {
        {"untouched", {}, "", ""},
        {"cut short", [](const std::string& path, TemporaryFolder&) { fs::resize_file(path, 80640); },
         shorter, ""},
        {"replaced", replaceBy(161280), replaced, ""},
        {"replaced by a longer file", replaceBy(200000),
         replaced + " Its 200,000 bytes are not a whole number of "
                    "256-byte sectors.",
         "The image file's 200,000 bytes are not a whole number of 256-byte sectors."},
        {"grown by a byte", appendByte,
         replaced + " Its 161,281 bytes are not a whole number of 256-byte sectors.", odd},
        // A file copied away and back (as a network share or a FUSE file system may renumber it), or
        // only touched, still holds what the drive knew: its digest says so.
        {"copied back",
         [](const std::string& path, TemporaryFolder&) {
             fs::copy_file(path, path + ".copy");
             fs::rename(path + ".copy", path);
         },
         "", ""},
        {"touched",
         [](const std::string& path, TemporaryFolder&) {
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
         },
         "", ""},
        {"rewritten in place",
         [](const std::string& path, TemporaryFolder&) {
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out).put('x');
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(1));
         },
         replaced, ""},
        {"another kind of bookmark", appendByte, odd, odd, Bytes{'b', 'o', 'o', 'k'}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        const std::string path = folder.write("disk.dsk", pattern(161280));
        VirtualDrive first(DiskReference{1, path, test.bookmark});
        first.loadProfileStorage();
        EXPECT_EQ(first.imageProblem(), "");
        const DiskReference known = first.profileReference();
        if (!test.bookmark.empty()) {
            EXPECT_EQ(known.bookmarkData, test.bookmark);
        }
        if (test.meanwhile) {
            test.meanwhile(path, folder);
        }

        VirtualDrive next(known);
        next.loadProfileStorage();
        EXPECT_EQ(next.imageProblem(),
                  test.bookmark.empty() ? test.problem : (fs::file_size(path) % 256 ? odd : ""));
        next.save(std::nullopt);
        // The file the drive has just written is its own: an atomic write's new inode is no
        // replacement.
        EXPECT_EQ(next.imageProblem(), test.afterSave);
        VirtualDrive afterSave(next.profileReference());
        afterSave.loadProfileStorage();
        EXPECT_EQ(afterSave.imageProblem(), test.afterSave);
    }
}

// A profile written before the digest was kept remembers the device, the inode and the size: a
// file that comes back on another device number (a btrfs subvolume, a network share, a USB disk after
// a reboot) is the same file; another inode is still another file.
TEST(VirtualDrive, AnotherDeviceNumberAloneIsNoReplacement) {
    TemporaryFolder folder;
    const std::string path = folder.write("disk.dsk", pattern(161280));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const auto firstRecord = [](std::uint64_t device, std::uint64_t inode, std::uint64_t size) {
        Bytes bytes{'T', 'S', 'I', 'M', 'G', 'I', 'D', '1'};
        for (std::uint64_t value : {device, inode, size}) {
            for (unsigned i = 0; i < 8; ++i) {
                bytes.push_back(std::uint8_t(value >> (8 * i)));
            }
        }
        return bytes;
    };
    const std::uint64_t inode = status.st_ino;
    const std::uint64_t device = status.st_dev;
    struct Case {
        const char* name;
        Bytes bookmark;
        std::string problem;
    };
    const Case cases[] = {
        {"same device", firstRecord(device, inode, 161280), ""},
        {"another device", firstRecord(device + 1, inode, 161280), ""},
        {"another inode", firstRecord(device, inode + 1, 161280),
         "The image file was replaced since it was last used."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VirtualDrive drive(DiskReference{1, path, test.bookmark});
        drive.loadProfileStorage();
        EXPECT_EQ(drive.imageProblem(), test.problem);
        // The record is brought up to date: the next start compares what this one read.
        VirtualDrive next(drive.profileReference());
        next.loadProfileStorage();
        EXPECT_EQ(next.imageProblem(), "");
    }
}

// An image made elsewhere comes with its digest, taken where its bytes were made (a worker): the
// first journaled write starts its journal from that digest instead of hashing the image again on
// the thread that serves the guest; a file read takes the digest of what it read.
TEST(VirtualDrive, AnImageMadeElsewhereBringsTheDigestItsJournalStartsFrom) {
    struct OriginStore final : DriveJournalStore {
        struct Journal final : DriveWriteJournal {
            bool append(std::uint64_t, std::span<const std::uint8_t>) override { return true; }
            void discard() override {}
        };
        std::shared_ptr<DriveWriteJournal> begin(const DriveJournalOrigin& origin) override {
            origins.push_back(origin);
            return std::make_shared<Journal>();
        }
        std::vector<DriveJournalOrigin> origins;
    };
    TemporaryFolder folder;
    const Bytes image = pattern(4 * 256, 5);
    const std::string path = folder.write("a.dsk", pattern(2 * 256, 9));
    const std::uint64_t carried = 0x1234'5678'9ABC'DEF0;
    const auto carriedImage = [&] {
        return VirtualDrive::ImageRead(VirtualDrive::LoadedImage{image, carried});
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<VirtualDrive>()> make;
        std::uint64_t digest;
    };
    const std::vector<Case> cases = {
        {"made from a loaded image",
         [&] {
             return std::make_unique<VirtualDrive>(0, path, VirtualDrive::LoadedImage{image, carried});
         },
         carried},
        {"reloaded from a file read elsewhere",
         [&] {
             auto drive = std::make_unique<VirtualDrive>(0, path);
             drive->finishReload(carriedImage());
             return drive;
         },
         carried},
        {"read from its file", [&] { return std::make_unique<VirtualDrive>(0, path); },
         std::get<VirtualDrive::LoadedImage>(VirtualDrive::readImageFile(path)).digest},
    };
    EXPECT_EQ(VirtualDrive::LoadedImage::of(image).digest, common::ContentHash::of(image));
    EXPECT_EQ(std::get<VirtualDrive::LoadedImage>(VirtualDrive::readImageFile(path)).digest,
              common::ContentHash::of(pattern(2 * 256, 9)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<OriginStore>();
        std::unique_ptr<VirtualDrive> drive = c.make();
        drive->setJournalStore(store, "serial");
        ASSERT_EQ(drive->writeSector(0, sectorOf(0x77), false), 0);
        ASSERT_EQ(store->origins.size(), 1u);
        EXPECT_EQ(store->origins[0].baseDigest, c.digest);
    }
}

// Every image a drive lets go of goes to its releaser: the one a reload, a profile load or an
// editor's hand-back replaced, and the one it holds when it goes; without a releaser it is freed
// in place. An image handed on as the guest's changes goes to that handler instead.
TEST(VirtualDrive, TheImagesADriveLetsGoOfGoToItsReleaser) {
    TemporaryFolder folder;
    const std::string path = folder.write("a.dsk", sectorOf(0x01));
    std::vector<std::uint8_t> released; // by first byte
    std::vector<std::uint8_t> discarded;
    {
        VirtualDrive drive(0, path);
        drive.setImageReleaser([&released](Bytes image) { released.push_back(image.at(0)); });
        drive.setDiscardedImageHandler(
            [&discarded](Bytes image, std::shared_ptr<GuestChanges>) { discarded.push_back(image.at(0)); });
        folder.write("a.dsk", sectorOf(0x02));
        ASSERT_EQ(drive.finishReload(VirtualDrive::readImageFile(path)).outcome,
                  VirtualDrive::ReloadResult::Outcome::reloaded);
        folder.write("a.dsk", sectorOf(0x03));
        drive.loadProfileStorage();
        auto lease = drive.beginEditorLease();
        drive.finishEditorLease(lease.token, VirtualDrive::LoadedImage::of(sectorOf(0x04)));
        ASSERT_EQ(drive.writeSector(0, sectorOf(0x05), false), 0);
        folder.write("a.dsk", sectorOf(0x06));
        ASSERT_EQ(drive.reload().outcome, VirtualDrive::ReloadResult::Outcome::reloaded);
        EXPECT_EQ(released, (std::vector<std::uint8_t>{0x01, 0x02, 0x03}));
        EXPECT_EQ(discarded, std::vector<std::uint8_t>{0x05});
    }
    EXPECT_EQ(released, (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x06}));
}
