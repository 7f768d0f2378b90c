/*
 * Exercises the host's table of mounted drives: how single and grouped inserts, ejects, profile
 * loads, editor leases and reloads change or announce it, how lookups read it, and where the image
 * of a leaving drive ends up. Each test builds its own DriveTableHost, whose temporary folder
 * supplies real image files and whose counter records the announcements of the virtualDrives
 * field. Setup mounts are counted too, so a test that checks the counter zeroes it just before the
 * step of interest. Refusals run through codeOf, and the table is then compared with a copy taken
 * earlier.
 */
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "Model/Drives/TessarineImageLoader.h"
#include "Model/Engine/FileError.h"
#include "TemporaryFolder.h"

namespace {

struct DriveTableHost : HostFixture {
    TemporaryFolder folder;
    int notifications = 0;
    // The callback holds this, so the fixture has to stay where it was built. Declaring the
    // counter before the subscription means it exists before the first callback and outlives the
    // subscription on destruction.
    TessarineHost::Subscription subscription = host->subscribe([this](TessarineHost::Field field) {
        if (field == TessarineHost::Field::virtualDrives) {
            ++notifications;
        }
    });

    std::string image(const std::string& name, std::uint8_t fill = 0) {
        return folder.write(name, Bytes(256, fill));
    }
    // Keeps table order and repeats, so a comparison also catches a drive that moved or a number
    // that occurs twice.
    std::vector<std::int64_t> numbers() const {
        std::vector<std::int64_t> result;
        for (const auto& drive : host->virtualDrives()) {
            result.push_back(drive->driveNumber());
        }
        return result;
    }
    // Mounting in ascending order makes index and drive number agree, which the tests rely on when
    // they pick virtualDrives()[n].
    void mountZeroToThree() {
        for (int n = 0; n < 4; ++n) {
            host->insertVirtualDisk(n, image("d" + std::to_string(n) + ".dsk"));
        }
    }
};

// An exception of another type passes through and fails the test. When nothing is thrown,
// ADD_FAILURE has already failed the test, so the returned code only completes the function.
FileError::Code codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no FileError thrown";
    return FileError::Code::fileReadUnknown;
}

} // namespace

TEST(DriveTable, InsertReplacesInPlaceOrAppends) {
    DriveTableHost t;
    t.mountZeroToThree();
    // Holding the old drive keeps its address in use, so the later pointer comparison cannot be
    // fooled by a new drive allocated in the same place.
    auto old = t.host->virtualDrives()[2];
    t.notifications = 0;
    t.host->insertVirtualDisk(2, t.image("new.dsk", 7));
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{0, 1, 2, 3}));
    EXPECT_NE(t.host->virtualDrives()[2], old);
    EXPECT_EQ(t.host->virtualDrives()[2]->imagePath(), t.folder.file("new.dsk"));
    t.host->insertVirtualDisk(7, t.image("seven.dsk"));
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{0, 1, 2, 3, 7}));
    EXPECT_EQ(t.notifications, 2);
}

TEST(DriveTable, InsertRefusalsChangeNothing) {
    DriveTableHost t;
    t.mountZeroToThree();
    // A copy of the pointers: comparing it with the table shows a replaced drive even if its
    // number is the same.
    auto before = t.host->virtualDrives();
    EXPECT_EQ(codeOf([&] { t.host->insertVirtualDisk(1, t.folder.file("missing.dsk")); }),
              FileError::Code::fileReadNoSuchFile);
    // The missing file is tried before the lease begins, so each refusal has one cause. The lease
    // is not handed back, and drive 1 stays locked for the next insert.
    before[1]->beginEditorLease();
    EXPECT_EQ(codeOf([&] { t.host->insertVirtualDisk(1, t.image("x.dsk")); }), FileError::Code::fileLocking);
    EXPECT_EQ(t.host->virtualDrives(), before);
}

TEST(DriveTable, InsertSeveralReplacesAllOfTheirNumbersAndAppendsInListOrder) {
    DriveTableHost t;
    t.mountZeroToThree();
    t.notifications = 0;
    t.host->insertVirtualDisks({{0, t.image("a.dsk")}, {2, t.image("b.dsk")}});
    // Drives 0 and 2 leave their places, 1 and 3 close up, and the new 0 and 2 follow at the end.
    // A single insert would have kept the place.
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{1, 3, 0, 2}));
    EXPECT_EQ(t.host->virtualDrives()[2]->imagePath(), t.folder.file("a.dsk"));
    EXPECT_EQ(t.notifications, 1);
}

TEST(DriveTable, InsertSeveralRefusesAnyListItCannotApplyWhole) {
    DriveTableHost t;
    t.mountZeroToThree();
    std::string a = t.image("a.dsk");
    std::string b = t.image("b.dsk");
    auto before = t.host->virtualDrives();
    t.notifications = 0;
    using Disks = std::vector<std::pair<std::int64_t, std::string>>;
    struct Case {
        Disks disks;
        FileError::Code code;
    };
    // In order: a number given twice, an empty list, 4 (not in the table, though a single insert
    // accepts the equally absent 7), a negative number, and a good entry followed by a missing
    // file, which must not be applied halfway.
    const Case cases[] = {
        {{{1, a}, {1, b}}, FileError::Code::fileReadInvalidFileName},
        {{}, FileError::Code::fileReadInvalidFileName},
        {{{4, a}}, FileError::Code::fileReadInvalidFileName},
        {{{-1, a}}, FileError::Code::fileReadInvalidFileName},
        {{{0, a}, {1, t.folder.file("missing.dsk")}}, FileError::Code::fileReadNoSuchFile},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { t.host->insertVirtualDisks(c.disks); }), c.code);
        EXPECT_EQ(t.host->virtualDrives(), before);
    }

    // A byte waiting in the input buffer: the guest is inside an operation.
    t.send({0x52});
    EXPECT_EQ(codeOf([&] { t.host->insertVirtualDisks({{0, a}}); }), FileError::Code::fileLocking);
    // Drops the waiting byte. Otherwise the next refusal, which has the same code, could come from
    // the open operation instead of the lease.
    t.host->resetWireFramingAfterDisconnect();

    before[3]->beginEditorLease();
    EXPECT_EQ(codeOf([&] { t.host->insertVirtualDisks({{0, a}, {3, b}}); }), FileError::Code::fileLocking);
    EXPECT_EQ(t.host->virtualDrives(), before);
    EXPECT_EQ(t.notifications, 0);
    // A leased drive of another number is no obstacle.
    t.host->insertVirtualDisks({{0, a}});
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{1, 2, 3, 0}));
}

TEST(DriveTable, EjectRemovesEveryDriveOfTheNumberUnlessTheFirstIsEdited) {
    DriveTableHost t;
    t.mountZeroToThree();
    // A profile load takes the list as given, which yields the table 0, 1, 2, 3, 1 with a repeated
    // number.
    t.host->loadProfileDrives([&] {
        auto drives = t.host->virtualDrives();
        drives.push_back(std::make_shared<VirtualDrive>(1));
        return drives;
    }());
    t.notifications = 0;
    t.host->ejectVirtualDisk(1);
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{0, 2, 3}));
    t.host->ejectVirtualDisk(9);
    // The total covers both calls, the eject of the absent 9 included; it does not show how they
    // share it.
    EXPECT_EQ(t.notifications, 2);

    t.host->virtualDrives()[0]->beginEditorLease();
    // Unlike an insert on a leased drive, this refusal is silent: nothing is thrown and the table
    // stays as it was.
    t.host->ejectVirtualDisk(0);
    EXPECT_EQ(t.numbers(), (std::vector<std::int64_t>{0, 2, 3}));
}

TEST(DriveTable, FindByImageNameIsExact) {
    DriveTableHost t;
    // The two names differ only in case, so they go in separate folders to coexist on a file
    // system that ignores case. The lookup uses the file name without its folder.
    std::filesystem::create_directory(t.folder.file("upper"));
    t.host->insertVirtualDisk(0, t.image("upper/Games.dsk"));
    t.host->insertVirtualDisk(1, t.image("games.dsk"));
    t.host->loadProfileDrives([&] {
        auto drives = t.host->virtualDrives();
        drives.push_back(std::make_shared<VirtualDrive>(5));
        return drives;
    }());
    auto found = t.host->findVirtualDisk("games.dsk");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->driveNumber(), 1);
    EXPECT_EQ(t.host->findVirtualDisk("Games.dsk")->driveNumber(), 0);
    EXPECT_FALSE(t.host->findVirtualDisk("GAMES.DSK"));
    EXPECT_FALSE(t.host->findVirtualDisk(""));
}

TEST(DriveTable, FindAvailableDriveIsTheSmallestFreeNumber) {
    DriveTableHost t;
    EXPECT_EQ(t.host->findAvailableVirtualDrive(), 0);
    t.host->insertVirtualDisk(0, t.image("a.dsk"));
    t.host->insertVirtualDisk(2, t.image("b.dsk"));
    // With 0 and 2 taken the gap at 1 wins over 3; once 1 and 3 are filled, 4 is the next.
    EXPECT_EQ(t.host->findAvailableVirtualDrive(), 1);
    t.host->insertVirtualDisk(1, t.image("c.dsk"));
    t.host->insertVirtualDisk(3, t.image("d.dsk"));
    EXPECT_EQ(t.host->findAvailableVirtualDrive(), 4);
}

TEST(DriveTable, TransactionSnapshotRecordsTheFirstDriveOfANumber) {
    DriveTableHost t;
    t.host->insertVirtualDisk(0, t.image("a.dsk"));
    auto second = std::make_shared<VirtualDrive>(0);
    t.host->loadProfileDrives([&] {
        auto drives = t.host->virtualDrives();
        drives.push_back(second);
        return drives;
    }());
    // The snapshot is taken here, so both drives numbered 0 must already be in the table. Their
    // media identities tell them apart.
    t.host->beginGuestTransaction();
    auto first = t.host->virtualDrives()[0];
    EXPECT_TRUE(t.host->transactionMatches(0, first->mediaIdentity()));
    EXPECT_FALSE(t.host->transactionMatches(0, second->mediaIdentity()));
    t.host->resetState();
}

TEST(DriveTable, LeasesAndReloadsAnnounceTheTableOnTheHostsThread) {
    DriveTableHost t;
    t.mountZeroToThree();
    auto drive = t.host->virtualDrives()[1];
    auto removed = t.host->virtualDrives()[3];
    t.host->ejectVirtualDisk(3);
    // Each change is announced once, after the host's loop has taken it (the editor may take or
    // hand back its lease on another thread).
    VirtualDrive::EditorLease lease;
    // The order matters: the second step needs the token that the first one stores in lease.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"lease begun", [&] { lease = drive->beginEditorLease(); }},
        {"lease ended", [&] { drive->finishEditorLease(lease.token, std::nullopt); }},
        {"reload", [&] { drive->reload(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        t.notifications = 0;
        change();
        // Still zero, because the change only posts work; the count rises once the scheduler runs
        // it.
        EXPECT_EQ(t.notifications, 0);
        t.env.scheduler.runPosted();
        EXPECT_EQ(t.notifications, 1);
    }
    // A drive that left the table, or outlives its host, tells nobody.
    t.notifications = 0;
    removed->reload();
    t.env.scheduler.runPosted();
    EXPECT_EQ(t.notifications, 0);
    // The subscription goes while its host still exists. The reload after that has no count to
    // check; it must simply run without reaching the destroyed host.
    t.subscription.reset();
    t.host.reset();
    drive->reload();
    t.env.scheduler.runPosted();
}

// However a drive leaves the table, the guest's changes on it are kept: the changed image itself goes
// to the keeper, not a copy made where the table changed (the thread that serves the guest), and an
// unchanged one is handed to the image loader to free, not freed there. The caller holds no
// reference of its own in any of these.
TEST(DriveTable, ALeavingDriveHandsItsChangedImageToTheKeeperAndAnUnchangedOneToTheLoader) {
    struct ReleasingLoader final : TessarineImageLoader {
        void load(std::string path, Completion completion) override {
            // Completes before load returns, so each insert has finished when the call comes back.
            completion(VirtualDrive::readImageFile(path));
        }
        void release(VirtualDrive::Bytes image) noexcept override { released.push_back(image.at(0)); }
        std::vector<std::uint8_t> released; // by first byte
    };
    struct Case {
        const char* name;
        std::function<void(DriveTableHost&)> leave;
    };
    // Every entry makes the first drive 0 leave. The replacement image is filled with 0x22 and
    // stays mounted, so that byte must not show up among the released ones.
    const std::vector<Case> cases = {
        {"insert", [](DriveTableHost& t) { t.host->insertVirtualDisk(0, t.image("n.dsk", 0x22)); }},
        {"eject", [](DriveTableHost& t) { t.host->ejectVirtualDisk(0); }},
        {"disk set",
         [](DriveTableHost& t) {
             t.host->insertVirtualDisks({{0, t.image("n.dsk", 0x22)}});
         }},
        {"eject all", [](DriveTableHost& t) { t.host->ejectAllVirtualDisks(); }},
        {"blank", [](DriveTableHost& t) { t.host->insertBlankVirtualDisk(0); }},
        {"profile", [](DriveTableHost& t) { t.host->loadProfileDrives({}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriveTableHost t;
        auto loader = std::make_shared<ReleasingLoader>();
        // The loader is part of the environment a host is built with, so the keeper and the mounts
        // have to come after the rebuild.
        t.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
        std::vector<DiscardedDiskChanges> kept;
        t.host->setDiscardedChangesKeeper(
            [&kept](DiscardedDiskChanges changes) { kept.push_back(std::move(changes)); });
        t.host->insertVirtualDisk(0, t.image("a.dsk", 0x11));
        t.host->insertVirtualDisk(1, t.image("b.dsk", 0x33));
        const std::uint8_t* held = nullptr; // where the drive holds its image (a lease shows it)
        {
            const std::shared_ptr<VirtualDrive> drive = t.host->firstDrive(0);
            // Overwrites the whole one-sector image, 0x11 becoming 0x99, which marks drive 0 as
            // changed.
            ASSERT_EQ(drive->writeSector(0, Bytes(256, 0x99), false), 0);
            const VirtualDrive::EditorLease lease = drive->beginEditorLease();
            held = lease.image.data();
            // The lease has to end, or the drive would refuse to leave. The block then drops the
            // drive reference too, and held remains as a bare address that is compared but not
            // read.
            drive->finishEditorLease(lease.token, std::nullopt);
        }

        c.leave(t);
        // Some cases have already removed drive 1. Ejecting it in the others lets all of them
        // expect the same released image.
        if (t.host->firstDrive(1)) {
            t.host->ejectVirtualDisk(1);
        }

        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].driveNumber, 0);
        EXPECT_EQ(kept[0].imagePath, t.folder.file("a.dsk"));
        EXPECT_EQ(kept[0].image, Bytes(256, 0x99));
        // Equal contents would also fit a copy; the equal address proves the buffer itself was
        // moved.
        EXPECT_EQ(kept[0].image.data(), held) << "the changed image was copied";
        // The unchanged drive's image; the changed one left with the keeper.
        EXPECT_EQ(loader->released, std::vector<std::uint8_t>{0x33});
    }
}
