/*
 * Checks how profile settings become drives in a running document and how they are read back.
 * Preparing opens the disk images and gathers issue lines, applying hands the drives to the
 * document, and connecting is a separate step after that. Capturing turns the document back into
 * settings, while the recovery calls copy changed drives into a private folder. The tests use
 * temporary image files and a fake environment.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "Model/Drives/ImageFileIdentity.h"
#include "Model/Engine/TessarineHost.h"
#include "ProfileTestSupport.h"
#include "TemporaryFolder.h"
#include "common/ContentHash.h"
#include "profiles/TessarineProfileRuntime.h"

namespace {

namespace runtime = TessarineProfileRuntime;
using Settings = TessarineProfileSettings;
using Type = Settings::ConnectionType;

class ProfileRuntimeTest : public ::testing::Test {
  protected:
    ProfileRuntimeTest() { application(); }

    // The default size makes two 256-byte sectors. The capture test rebuilds the same 512 bytes of
    // 0xE5 to work out the expected identity, so size and fill must change in both places.
    QString image(const std::string& name, std::size_t size = 512) {
        return QString::fromStdString(folder.write(name, std::vector<std::uint8_t>(size, 0xE5)));
    }
    // Starts as a serial document, so a network type seen after apply must have come from the
    // settings.
    std::unique_ptr<TessarineDocument> document() {
        return std::make_unique<TessarineDocument>(
            TessarineHostEnvironment{env.scheduler, env.clock, env.console, {}, {}}, ports,
            TessarineDocument::ConnectionType::serial);
    }
    // Gives the path without creating the folder, since one test checks that it stays absent while
    // nothing needs saving.
    QString recoveryRoot() const { return QString::fromStdString(folder.file("Recovery")); }

    TemporaryFolder folder;
    FakeEnvironment env;
    QCoreApplication& app = application(); // before the watcher, whose timer needs it
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
};

// Uses lstat, so a symbolic link would show its own mode and not its target's. If the call fails,
// the zeroed struct yields 0, which matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 0777;
}

// Overwrites sector 1, which is bytes 256 to 511 of the image, and leaves sector 0 as it was.
void writeGuestSector(VirtualDrive& drive) {
    std::array<std::uint8_t, 256> sector{};
    sector.fill(0x42);
    ASSERT_EQ(drive.writeSector(1, sector, false), 0);
}

TEST_F(ProfileRuntimeTest, ImagesThatCannotBeLoadedBecomeIssueLinesSerialFirst) {
    Settings settings;
    QString fifo = QString::fromStdString(folder.file("pipe.dsk"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // prepare has to turn it down without waiting.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QString missing = QString::fromStdString(folder.file("missing.dsk"));
    // The network list is filled first on purpose: the issue lines must still put serial drives
    // before network ones. The third serial entry is a folder.
    settings.network.disks = {{3, missing, {}}};
    settings.serial.disks = {
        {0, image("a.dsk"), {}}, {1, fifo, {}}, {2, QString::fromStdString(folder.path().string()), {}}};

    runtime::Prepared prepared = resultOf(runtime::prepare(settings)).value();
    ASSERT_EQ(prepared.issues.size(), 3);
    EXPECT_TRUE(
        prepared.issues[0].startsWith(QStringLiteral("Serial TS1: ") + fifo + " could not be loaded. "));
    EXPECT_TRUE(prepared.issues[1].startsWith(QStringLiteral("Serial TS2: ")));
    EXPECT_TRUE(
        prepared.issues[2].startsWith(QStringLiteral("Network TS3: ") + missing + " could not be loaded. "))
        << prepared.issues[2].toStdString();
    // The line must be longer than its fixed part, so a reason has to follow it.
    EXPECT_GT(prepared.issues[2].size(),
              (QStringLiteral("Network TS3: ") + missing + " could not be loaded. ").size());
    // An image that fails to load still gets a drive with its number, but reading it reports a bad
    // unit. The settings also keep the reference.
    ASSERT_EQ(prepared.serialDrives.size(), 3u);
    ASSERT_EQ(prepared.networkDrives.size(), 1u);
    EXPECT_EQ(prepared.networkDrives[0]->driveNumber(), 3);
    EXPECT_EQ(prepared.networkDrives[0]->readSector(0, false).status, VirtualDrive::statusBadUnit);
    EXPECT_EQ(prepared.serialDrives[0]->readSector(0, false).status, VirtualDrive::statusOK);
    EXPECT_EQ(prepared.settings, settings);
}

TEST_F(ProfileRuntimeTest, ApplyThenCaptureGivesTheSettingsBackWithDrivesInNumberOrder) {
    Settings settings;
    settings.connectionType = Type::network;
    settings.hdbDOSMapping = false;
    settings.detailedOpcodeLogging = true;
    settings.serial = {QStringLiteral("ttyUSB0"), 115200, true, false, {}};
    // Drives are listed as 3, 0, 1, and capture must return them as 0, 1, 3.
    settings.network = {
        QStringLiteral("10.0.0.5"),
        6810,
        true,
        false,
        {{3, image("c.dsk"), QByteArray("bm")}, {0, image("a.dsk"), {}}, {1, image("b.dsk"), {}}}};
    auto doc = document();
    runtime::prepareNow(settings).apply(*doc);

    EXPECT_EQ(doc->connectionType(), TessarineDocument::ConnectionType::network);
    EXPECT_FALSE(doc->hdbDOSMapping());
    EXPECT_FALSE(doc->serialDriver().host().hdbDOSMapping());
    // Applying settings must not start a connection on either transport.
    EXPECT_FALSE(doc->serialDriver().connectionRequested());
    EXPECT_FALSE(doc->tcpDriver().connectionRequested());

    Settings captured = runtime::capture(*doc, std::nullopt, std::nullopt);
    Settings expected = settings;
    expected.network.disks = {settings.network.disks[1], settings.network.disks[2],
                              settings.network.disks[0]};
    // A drive without a bookmark keeps its image file's identity in it; another kind stays as it was.
    for (auto& disk : expected.network.disks) {
        // Drive 3 has its own bookmark "bm" and keeps it. Drives 0 and 1 had none, so capture
        // fills in the encoded identity made from path, size and content hash.
        if (disk.bookmarkData.isEmpty()) {
            const std::vector<std::uint8_t> identity =
                ImageFileIdentity::of(disk.imagePath.toStdString(), 512,
                                      common::ContentHash::of(std::vector<std::uint8_t>(512, 0xE5)))
                    ->encoded();
            disk.bookmarkData =
                QByteArray(reinterpret_cast<const char*>(identity.data()), qsizetype(identity.size()));
        }
    }
    EXPECT_EQ(captured, expected);
    // With nullopt, capture reported the flag as applied; passing true must yield serial
    // autoConnect on.
    EXPECT_TRUE(runtime::capture(*doc, true, std::nullopt).serial.autoConnect);
}

TEST_F(ProfileRuntimeTest, OnlyTheProfilesTransportConnectsAndOnlyWithAPortName) {
    struct Case {
        const char* name;
        Type type;
        QString port;
        bool serialAuto;
        bool serialWanted;
    };
    std::vector<Case> cases = {
        {"empty port name", Type::serial, QString(), true, false},
        {"manual connection", Type::serial, QStringLiteral("/dev/tessarine-absent-port"), false, false},
        {"automatic connection", Type::serial, QStringLiteral("/dev/tessarine-absent-port"), true, true},
        {"network profile ignores serial flag", Type::network, QStringLiteral("/dev/tessarine-absent-port"),
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.connectionType = c.type;
        settings.serial.portName = c.port;
        settings.serial.autoConnect = c.serialAuto;
        auto doc = document();
        runtime::prepareNow(settings).apply(*doc);
        runtime::connectRequested(*doc, settings);
        // Looks at whether a connection was asked for, not whether it succeeded, so the port need
        // not exist.
        EXPECT_EQ(doc->serialDriver().connectionRequested(), c.serialWanted);
        EXPECT_FALSE(doc->tcpDriver().connectionRequested());
        doc->serialDriver().stop();
    }
}

TEST_F(ProfileRuntimeTest, ChangedDrivesOfBothTransportsMakeOneBatch) {
    Settings settings;
    // 45 characters, five more than a recovery file name keeps.
    QString longName = QString(45, QLatin1Char('n'));
    settings.serial.disks = {{0, image("serial-disk-name.dsk"), {}}, {1, image("same.dsk"), {}}};
    settings.network.disks = {{2, image(longName.toStdString()), {}}};
    auto doc = document();
    runtime::Prepared prepared = runtime::prepareNow(settings);
    prepared.apply(*doc);

    // Without guest writes nothing is saved, and even the recovery folder must not be created.
    auto unchanged = runtime::recoverySnapshots(runtime::sessionDrives(*doc));
    ASSERT_TRUE(unchanged.ok());
    EXPECT_TRUE(resultOf(runtime::preserveRecovery(unchanged.value(), recoveryRoot())).value().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recoveryRoot()));

    // The prepared drives are the ones the document now uses, so these writes show up in its
    // snapshots. "same.dsk" stays untouched, which leaves two of three drives to save.
    writeGuestSector(*prepared.serialDrives[0]);
    writeGuestSector(*prepared.networkDrives[0]);
    auto snapshots = runtime::recoverySnapshots(runtime::sessionDrives(*doc));
    ASSERT_TRUE(snapshots.ok());
    ASSERT_EQ(snapshots.value().size(), 2u);
    auto files = resultOf(runtime::preserveRecovery(snapshots.value(), recoveryRoot()));
    ASSERT_TRUE(files.ok());
    ASSERT_EQ(files.value().size(), 2);
    QString batch = QFileInfo(files.value()[0]).path();
    EXPECT_EQ(QDir(recoveryRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(batch).fileName()});
    EXPECT_EQ(QFileInfo(batch).fileName(), QFileInfo(batch).fileName().toUpper());
    // The leading number is the position within the batch, and the number after TS is the drive's.
    EXPECT_EQ(QFileInfo(files.value()[0]).fileName(), QStringLiteral("0-serial-TS0-serial-disk-name.dsk"));
    EXPECT_EQ(QFileInfo(files.value()[1]).fileName(),
              QStringLiteral("1-network-TS2-") + QString(40, QLatin1Char('n')));
    // Folders and files are open to their owner alone.
    EXPECT_EQ(modeOf(recoveryRoot()), 0700u);
    EXPECT_EQ(modeOf(batch), 0700u);
    EXPECT_EQ(modeOf(files.value()[0]), 0600u);
    EXPECT_EQ(readFileBytes(files.value()[1]).size(), 512);
    // Offset 256 is the first byte of the sector the guest wrote.
    EXPECT_EQ(readFileBytes(files.value()[1]).at(256), '\x42');
}

// The drive is unchanged, yet an open editor lease is enough to make the whole snapshot call fail
// with a locking error.
TEST_F(ProfileRuntimeTest, ALeasedDriveMakesTheSnapshotFail) {
    Settings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}};
    auto doc = document();
    runtime::Prepared prepared = runtime::prepareNow(settings);
    prepared.apply(*doc);
    prepared.serialDrives[0]->beginEditorLease();
    auto snapshots = runtime::recoverySnapshots(runtime::sessionDrives(*doc));
    ASSERT_FALSE(snapshots.ok());
    EXPECT_EQ(snapshots.error().code(), FileError::Code::fileLocking);
}

TEST(RecoveryFileName, UsesTheImagesFileNameCutToFortyCharacters) {
    struct Case {
        QString path;
        QString expected;
    };
    // The cut counts visible characters: in the third row the accented e is the fortieth, so both
    // its code units stay and the x goes. A path without a file name falls back to
    // "Recovered.dsk", and a trailing slash is ignored.
    std::vector<Case> cases = {
        {QStringLiteral("/d/game.dsk"), QStringLiteral("3-network-TS7-game.dsk")},
        {QStringLiteral("/d/") + QString(41, QLatin1Char('x')),
         QStringLiteral("3-network-TS7-") + QString(40, QLatin1Char('x'))},
        {QStringLiteral("/d/") + QString(39, QLatin1Char('e')) + QStringLiteral("e\u0301x"),
         QStringLiteral("3-network-TS7-") + QString(39, QLatin1Char('e')) + QStringLiteral("e\u0301")},
        {QString(), QStringLiteral("3-network-TS7-Recovered.dsk")},
        {QStringLiteral("/"), QStringLiteral("3-network-TS7-Recovered.dsk")},
        {QStringLiteral("/d/folder/"), QStringLiteral("3-network-TS7-folder")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runtime::recoveryFileName(3, {Type::network, 7, c.path, {}}), c.expected)
            << c.path.toStdString();
    }
}

} // namespace
