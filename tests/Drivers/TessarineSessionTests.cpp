#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>
#include <vector>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "HeldWorkPool.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"
#include "QtTestApplication.h"
#include "TemporaryFolder.h"
#include "common/CancellationToken.h"

namespace {

using Kind = DiskCommandOutcome::Kind;

// A session whose worker jobs wait until the test runs them, so that the test can act between a
// file read and its hand-back.
class SessionTest : public ::testing::Test {
  protected:
    SessionTest() { qtTestApplication(); }

    // Runs the waiting jobs, then hands their results back.
    void runJobs() {
        worker.runJobs();
        QCoreApplication::processEvents();
    }
    std::string image(const std::string& name, std::uint8_t fill) {
        return folder.write(name, std::vector<std::uint8_t>(512, fill));
    }
    TessarineHost& serialHost() { return document.serialDriver().host(); }

    FakeEnvironment env;
    QCoreApplication& application = qtTestApplication();
    SerialPortWatcher ports;
    TemporaryFolder folder;
    TessarineDocument document{
        {env.scheduler, env.clock, env.console, {}, {}}, ports, TessarineDocument::ConnectionType::serial};
    HeldWorkPool worker;
    TessarineSession session{document, nullptr, &worker.pool()};
};

} // namespace

TEST_F(SessionTest, ReadsTheActiveHostsDrivesAsRowsAndTheBoundaryOfBothHosts) {
    const std::string path = image("a.dsk", 1);
    serialHost().insertVirtualDisk(1, path);
    document.tcpDriver().host().insertVirtualDisk(0, image("b.dsk", 2));
    EXPECT_EQ(session.drives(), (std::vector<SessionDrive>{{1, QString::fromStdString(path), false, {}}}));
    EXPECT_FALSE(session.drive(0));

    auto lease = document.tcpDriver().host().firstDrive(0)->beginEditorLease();
    EXPECT_TRUE(session.anyDriveBeingEdited());
    document.tcpDriver().host().firstDrive(0)->finishEditorLease(lease.token, std::nullopt);
    EXPECT_FALSE(session.anyDriveBeingEdited());

    EXPECT_TRUE(session.atDiskChangeBoundary());
    document.tcpDriver().host().send(Bytes{TessarineHost::OPREADEX}); // a frame begun on the other host
    EXPECT_FALSE(session.atDiskChangeBoundary());
    EXPECT_FALSE(document.canChangeDiskMapping());
}

// The link settings go through the session and come back in its link record, announced once per turn;
// each configuration stops the link it changes and keeps the detailed-logging flag, and the addressing
// refuses to change while a link is wanted.
TEST_F(SessionTest, LinkSettingsAreCommandsOfTheSessionAndReadBackAsOneRecord) {
    QSignalSpy changes(&session, &TessarineSession::changed);
    session.setDetailedLogging(true);
    session.configureSerial(QStringLiteral("/dev/ttyUSB3"), 115200);
    session.configureNetwork(QStringLiteral("10.0.0.9"), 6810);
    session.setHDBDOSMapping(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
    SessionLinkState link = session.linkState();
    EXPECT_EQ(link.serial.portName, "/dev/ttyUSB3");
    EXPECT_EQ(link.serial.baudRate, 115200);
    EXPECT_EQ(link.serial.connectionIdentity, document.serialDriver().connectionIdentity());
    EXPECT_EQ(link.network.ipAddress, "10.0.0.9");
    EXPECT_EQ(link.network.ipPort, 6810u);
    EXPECT_TRUE(link.detailedLogging);
    EXPECT_TRUE(document.serialDriver().host().detailedOpcodeLogging());
    EXPECT_TRUE(document.tcpDriver().host().detailedOpcodeLogging());
    EXPECT_TRUE(link.hdbDOSMapping);
    EXPECT_TRUE(link.canChangeDiskMapping);

    // A wanted link locks the addressing; reconfiguring the link stops it.
    session.connectNetwork(QStringLiteral("127.0.0.1"), 1);
    EXPECT_FALSE(session.linkState().canChangeDiskMapping);
    session.setHDBDOSMapping(false);
    EXPECT_TRUE(session.linkState().hdbDOSMapping);
    EXPECT_TRUE(document.tcpDriver().host().hdbDOSMapping());
    session.configureNetwork(QStringLiteral("127.0.0.1"), 2);
    EXPECT_FALSE(session.linkState().network.connectionRequested);
    EXPECT_TRUE(session.linkState().canChangeDiskMapping);
    session.setHDBDOSMapping(false);
    session.setDetailedLogging(false);
    link = session.linkState();
    EXPECT_FALSE(link.hdbDOSMapping);
    EXPECT_FALSE(link.detailedLogging);
    EXPECT_FALSE(document.serialDriver().host().hdbDOSMapping());
}

TEST_F(SessionTest, DiskCommandsReadOnAWorkerAndActOnTheHostTheyStartedOn) {
    const std::string first = image("a.dsk", 1);
    const std::string second = image("b.dsk", 2);
    struct Case {
        const char* name;
        std::function<void()> between; // what happens while the file is read
        Kind insert;
        // The image the drive then serves.
        std::string served;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, Kind::done, second},
        {"a lease", [&] { (void)serialHost().firstDrive(0)->beginEditorLease(); }, Kind::refusedWhileEdited,
         first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serialHost().loadProfileDrives({});
        serialHost().insertVirtualDisk(0, first);
        std::optional<DiskCommandOutcome> outcome;
        session.insertDisk(0, QString::fromStdString(second), &session,
                           [&](DiskCommandOutcome o) { outcome = o; });
        EXPECT_FALSE(outcome);
        c.between();
        runJobs();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.insert);
        EXPECT_EQ(serialHost().firstDrive(0)->imagePath(), c.served);
    }

    // The transport in use changed while the file was read: nothing is inserted anywhere.
    serialHost().loadProfileDrives({});
    std::optional<DiskCommandOutcome> outcome;
    session.insertDisk(3, QString::fromStdString(first), &session,
                       [&](DiskCommandOutcome o) { outcome = o; });
    document.setConnectionType(TessarineDocument::ConnectionType::network);
    runJobs();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::hostChanged);
    EXPECT_TRUE(serialHost().virtualDrives().empty());
    EXPECT_TRUE(document.tcpDriver().host().virtualDrives().empty());
}

// A document destroyed before its session: the reads still on their way back end as hostChanged, and
// from then on reads show no host and commands do nothing.
TEST_F(SessionTest, ASessionThatOutlivesItsDocumentShowsNoHostAndDoesNothing) {
    auto* gone = new TessarineDocument({env.scheduler, env.clock, env.console, {}, {}}, ports,
                                       TessarineDocument::ConnectionType::serial);
    gone->serialDriver().host().insertVirtualDisk(0, image("a.dsk", 1));
    const QString other = QString::fromStdString(image("b.dsk", 2));
    TessarineSession orphan(*gone, nullptr, &worker.pool());
    std::vector<Kind> outcomes;
    auto record = [&](DiskCommandOutcome outcome) { outcomes.push_back(outcome.kind); };
    orphan.insertDisk(1, other, &orphan, record);
    orphan.reloadDisk(0, &orphan, record);
    delete gone;
    runJobs();
    EXPECT_EQ(outcomes, (std::vector<Kind>{Kind::hostChanged, Kind::hostChanged}));

    outcomes.clear();
    orphan.insertDisk(1, other, &orphan, record);
    orphan.reloadDisk(0, &orphan, record);
    EXPECT_EQ(outcomes, (std::vector<Kind>{Kind::hostChanged, Kind::hostChanged}));
    orphan.ejectDisk(0);
    orphan.appendLogLine(QStringLiteral("line"));
    orphan.clearLog();
    orphan.clearWindow(1);
    orphan.sendWindowInput(1, QStringLiteral("dir"));
    orphan.resetPrinter();
    orphan.stopMIDI();
    orphan.resetGuest();
    orphan.connectSerial();
    orphan.connectNetwork(QStringLiteral("127.0.0.1"), 6809);
    orphan.disconnectSerial();
    orphan.disconnectNetwork();
    orphan.configureSerial(QStringLiteral("/dev/ttyUSB0"), 57600);
    orphan.configureNetwork(QStringLiteral("127.0.0.1"), 6809);
    orphan.setHDBDOSMapping(true);
    orphan.setDetailedLogging(true);
    runJobs();
    EXPECT_TRUE(orphan.drives().empty());
    EXPECT_FALSE(orphan.drive(0));
    EXPECT_FALSE(orphan.anyDriveBeingEdited());
    EXPECT_TRUE(orphan.atDiskChangeBoundary());
    EXPECT_FALSE(orphan.linkState().serial.isConnected);
    EXPECT_FALSE(orphan.linkState().hdbDOSMapping);
    EXPECT_FALSE(orphan.linkState().detailedLogging);
    EXPECT_TRUE(orphan.observer().logText().isEmpty());
    EXPECT_TRUE(orphan.observer().windows().empty());
}

TEST_F(SessionTest, AReloadPutsItsFileOnlyIntoTheDriveStillInTheTable) {
    const std::string first = image("a.dsk", 1);
    const std::string other = image("b.dsk", 2);
    struct Case {
        const char* name;
        std::function<void()> between; // what happens while the file is read
        Kind reload;
        // The first byte drive 0 then serves (none: no drive), and whether the host logged a failure.
        std::optional<std::uint8_t> served;
        bool failureLogged;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, Kind::done, 9, false},
        {"an eject", [&] { serialHost().ejectVirtualDisk(0); }, Kind::noDrive, std::nullopt, true},
        {"another disk", [&] { serialHost().insertVirtualDisk(0, other); }, Kind::noDrive, 2, true},
        {"a disk set",
         [&] {
             serialHost().insertVirtualDrives({std::make_shared<VirtualDrive>(
                 0, other, VirtualDrive::LoadedImage::of(VirtualDrive::Bytes(256, 2)))});
         },
         Kind::noDrive, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serialHost().loadProfileDrives({});
        serialHost().setLog({});
        image("a.dsk", 1);
        serialHost().insertVirtualDisk(0, first);
        const std::shared_ptr<VirtualDrive> started = serialHost().firstDrive(0);
        const common::Uuid identity = started->mediaIdentity();
        image("a.dsk", 9);
        std::optional<DiskCommandOutcome> outcome;
        session.reloadDisk(0, &session, [&](DiskCommandOutcome o) { outcome = o; });
        c.between();
        runJobs();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.reload);
        const std::shared_ptr<VirtualDrive> now = serialHost().firstDrive(0);
        EXPECT_EQ(now ? std::optional<std::uint8_t>(now->readSector(0, false).bytes[0]) : std::nullopt,
                  c.served);
        EXPECT_EQ(serialHost().log().find("Failed to reload drive 0") != std::string::npos, c.failureLogged);
        if (now != started) {
            // The drive that left keeps what it held.
            EXPECT_EQ(started->mediaIdentity(), identity);
            EXPECT_EQ(started->readSector(0, false).bytes[0], 1);
        }
    }
}

namespace {

// An inserter standing in for the companion's: it puts the file's name into the drive (one disk) or
// the files into TS0 upward (a set) once the checks pass, and remembers what it was asked.
class RecordingInserter final : public ReceivedDiskInserter {
  public:
    explicit RecordingInserter(TessarineHost& host) : host_(host) {}
    QCoro::Task<> insertDisk(QUrl file, std::int64_t drive, Check stillCurrent) override {
        asked.push_back({file, drive});
        if (stillCurrent) {
            co_await stillCurrent();
        }
        host_.insertVirtualDisk(drive, file.toLocalFile().toStdString());
    }
    QCoro::Task<> insertDiskSet(std::vector<QUrl> files, Check stillCurrent, Check beforeMounting) override {
        for (std::size_t index = 0; index < files.size(); ++index) {
            asked.push_back({files[index], std::int64_t(index)});
        }
        if (stillCurrent) {
            co_await stillCurrent();
        }
        if (beforeMounting) {
            co_await beforeMounting();
        }
        for (std::size_t index = 0; index < files.size(); ++index) {
            host_.insertVirtualDisk(std::int64_t(index), files[index].toLocalFile().toStdString());
        }
    }
    std::vector<std::pair<QUrl, std::int64_t>> asked;

  private:
    TessarineHost& host_;
};

struct Outcome {
    bool finished = false;
    bool cancelled = false;
};

// Runs the command as far as it goes without the event loop.
QCoro::Task<> capture(QCoro::Task<> task, Outcome* outcome) {
    try {
        co_await task;
    } catch (const common::OperationCancelled&) {
        outcome->cancelled = true;
    }
    outcome->finished = true;
}

QCoro::Task<> refuse() {
    throw common::OperationCancelled();
    co_return;
}

} // namespace

// Disks the companion exported for the session go through the inserter it gave the session, and the
// drives they fill show in the same turn; without an inserter, or once it is taken away, nothing is
// inserted.
TEST_F(SessionTest, ReceivedDisksGoThroughTheSessionsInserterAndShowInTheSameTurn) {
    const QUrl first = QUrl::fromLocalFile(QString::fromStdString(image("first.dsk", 1)));
    const QUrl second = QUrl::fromLocalFile(QString::fromStdString(image("second.dsk", 2)));
    QSignalSpy drives(&session.observer(), &HostObserver::drivesChanged);
    QCoreApplication::processEvents();
    drives.clear();

    Outcome none;
    auto refused = capture(session.insertReceivedDisk(first, 1, {}), &none);
    EXPECT_TRUE(none.finished && none.cancelled);

    auto inserter = std::make_shared<RecordingInserter>(serialHost());
    session.setReceivedDiskInserter(inserter);
    Outcome one;
    auto inserting = capture(session.insertReceivedDisk(first, 1, {}), &one);
    ASSERT_TRUE(one.finished && !one.cancelled);
    EXPECT_EQ(drives.count(), 1); // before the event loop turns
    ASSERT_TRUE(session.drive(1));
    EXPECT_EQ(session.drive(1)->imagePath, first.toLocalFile());

    // A check that refuses ends the set with nothing inserted.
    Outcome stale;
    auto staleSet =
        capture(session.insertReceivedDiskSet({first, second}, {}, [] { return refuse(); }), &stale);
    EXPECT_TRUE(stale.finished && stale.cancelled);
    EXPECT_FALSE(session.drive(0));
    Outcome set;
    auto inserting2 = capture(session.insertReceivedDiskSet({first, second}, {}, {}), &set);
    ASSERT_TRUE(set.finished && !set.cancelled);
    ASSERT_TRUE(session.drive(0));
    EXPECT_EQ(session.drive(0)->imagePath, first.toLocalFile());
    EXPECT_EQ(session.drive(1)->imagePath, second.toLocalFile());
    EXPECT_EQ(inserter->asked.size(), 5u);

    // Another inserter's going leaves this one in place; its own going takes it away.
    session.dropReceivedDiskInserter(nullptr);
    Outcome kept;
    auto keeping = capture(session.insertReceivedDisk(second, 3, {}), &kept);
    EXPECT_TRUE(kept.finished && !kept.cancelled);
    session.dropReceivedDiskInserter(inserter.get());
    Outcome dropped;
    auto dropping = capture(session.insertReceivedDisk(first, 2, {}), &dropped);
    EXPECT_TRUE(dropped.finished && dropped.cancelled);
    EXPECT_FALSE(session.drive(2));
}
