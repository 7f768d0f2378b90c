/*
 * Exercises the workspace model from launch to close against a temporary folder and fake services.
 * A test typically writes a profiles file, builds a model over it, runs start() to completion,
 * changes the live session through its drivers and hosts, and then compares the model's state with
 * the bytes on disk. Work that finishes later is awaited by turning the Qt event loop under a
 * deadline. The fixture's counters and lists, such as registration and opened, show what the model
 * asked of the world outside. Saving, outside edits, refused closes, recovery copies of changed
 * disks and failed loads are covered in that order.
 */
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "ProfileTestSupport.h"
#include "TemporaryFolder.h"
#include "WorkspaceTestSupport.h"
#include "profiles/ProfileCoding.h"
#include "profiles/TessarineWorkspaceModel.h"

namespace {

using namespace workspaceTesting;

TEST_F(WorkspaceModelTest, AnIsolatedLaunchOpensNothing) {
    // The extra argument alone makes this launch isolated. The two std::nullopt arguments leave
    // the file and the permission to connect to the model, so what is checked next follows from
    // the launch.
    WorkspaceLaunch launch{
        {QStringLiteral("tessarine"), QStringLiteral("--companion-validation-peer")}, {}, {}};
    Model isolated(services(), std::nullopt, std::nullopt, true, launch);
    EXPECT_FALSE(isolated.allowsConnections());
    EXPECT_TRUE(QFileInfo(isolated.profilesFolder())
                    .fileName()
                    .startsWith(QStringLiteral("Tessarine-InvalidPreview-")));
    // start() returns normally here and reports the isolation as the error. The profile name keeps
    // its loading text because no profile is ever loaded.
    run(isolated.start());
    EXPECT_EQ(isolated.error(), Model::isolationText);
    EXPECT_EQ(isolated.activeProfileName(), QStringLiteral("Loading Profile…"));
    EXPECT_FALSE(isolated.busy());
    // The folder has a name but must not exist even after start(), which shows that an isolated
    // launch writes nothing there. The close that follows must succeed although there is nothing
    // to suspend.
    EXPECT_FALSE(QFileInfo::exists(isolated.profilesFolder()));
    EXPECT_TRUE(run(isolated.closeWindow()));

    // A given file is never isolated; the recovery files lie beside it.
    Model given(services(), profilesFile(), std::nullopt, true, launch);
    EXPECT_FALSE(given.isolationError());
    EXPECT_EQ(given.recoveryFolder(), QFileInfo(profilesFile()).path() + "/Recovery");
}

TEST_F(WorkspaceModelTest, TestRunsUseAThrowAwayFolderWithoutPollingOrConnections) {
    // Here the environment marks the launch, not an argument. The same true that gives an ordinary
    // launch its polling is passed, and the test-run marker must override it.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TESSARINE_TEST_RUN"), QStringLiteral("1"));
    Model testRun(services(), std::nullopt, std::nullopt, true,
                  {{QStringLiteral("tessarine")}, environment, {}});
    EXPECT_TRUE(
        QFileInfo(testRun.profilesFolder()).fileName().startsWith(QStringLiteral("Tessarine-TestHost-")));
    EXPECT_FALSE(testRun.pollingEnabled());
    EXPECT_FALSE(testRun.allowsConnections());
    EXPECT_FALSE(QFileInfo::exists(testRun.profilesFolder()));
}

TEST_F(WorkspaceModelTest, AnOrdinaryStartCreatesTheFileInTheDataFolderAndPollsChanges) {
    // The variable is redirected only while the constructor runs. The file is still expected in
    // the redirected folder after start(), so the model has to settle its path during construction
    // and not look the variable up again later.
    QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(folder.file("data")));
    models.push_back(std::make_unique<Model>(services(), std::nullopt, false, true, ordinaryLaunch()));
    qputenv("XDG_DATA_HOME", previous);
    Model& workspace = *models.back();
    QString file =
        QString::fromStdString(folder.file("data/com.quenbury.yarrowplus.tessarine/Profiles.json"));
    EXPECT_FALSE(QFileInfo::exists(file));

    run(workspace.start());
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(workspace.activeProfileName(), QStringLiteral("Default"));
    EXPECT_FALSE(workspace.error());

    // The running poll writes a changed port name.
    setPortName(workspace, QStringLiteral("ttyUSB7"));
    // The poll runs by itself, so the test only turns the event loop until the state shows the new
    // port. After 20 s the loop gives up, and the checks below then fail instead of the test
    // hanging.
    QElapsedTimer deadline;
    deadline.start();
    while (workspace.state()->activeProfile().settings.serial.portName != QStringLiteral("ttyUSB7") &&
           deadline.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The loop waited for the state, and the file is read straight after it. The state must
    // therefore not show a setting before the file holds it.
    EXPECT_TRUE(readFileBytes(file).contains("ttyUSB7"));
    EXPECT_EQ(workspace.state()->activeProfile().settings.serial.portName, QStringLiteral("ttyUSB7"));
}

TEST_F(WorkspaceModelTest, AutosaveWritesOnlyWhatChanged) {
    Model& workspace = model();
    run(workspace.start());
    QByteArray bytes = readFileBytes(profilesFile());
    // Bytes alone cannot tell an untouched file from one rewritten with the same content. The
    // modification time is compared as well, so a needless rewrite also fails the test.
    QDateTime modified = QFileInfo(profilesFile()).lastModified();
    for (int step = 0; step < 13; ++step) { // more than 5 s worth of 0.4 s steps
        run(workspace.saveChanges());
    }
    EXPECT_EQ(readFileBytes(profilesFile()), bytes);
    EXPECT_EQ(QFileInfo(profilesFile()).lastModified(), modified);

    // After the idle saves a real change must still get through, so the model cannot pass by never
    // writing. The quotes in the search make it match a whole JSON string.
    setPortName(workspace, QStringLiteral("ttyACM0"));
    run(workspace.saveChanges());
    EXPECT_TRUE(readFileBytes(profilesFile()).contains("\"ttyACM0\""));
}

// The live settings are saved when they change, whatever changed them, without anyone asking
// and without a timer: each row changes one thing a profile keeps, and the file must follow.
TEST_F(WorkspaceModelTest, EachChangeOfTheLiveSettingsIsSavedOnItsOwn) {
    TessarineProfileSettings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}};
    writeProfile(settings);
    models.push_back(std::make_unique<Model>(services(), profilesFile(), false, true, ordinaryLaunch()));
    Model& workspace = *models.back();
    run(workspace.start());
    const QString second = image("b.dsk");
    // Only the path is formed here. The file comes into being when a later row saves the disk to
    // it.
    const QString copy = QString::fromStdString(folder.file("copy.dsk"));

    struct Case {
        const char* change;
        std::function<void(TessarineDocument&)> apply;
    };
    // The rows run in order on one workspace and build on each other. Each driver row passes the
    // current values back for what it does not change, so ttyUSB3 from the first row survives the
    // baud rate row, and the final checks can look at the sum of all rows.
    const std::vector<Case> cases{
        {"serial port name",
         [](TessarineDocument& d) {
             TessarineSerialDriver& serial = d.serialDriver();
             serial.configure(QStringLiteral("ttyUSB3"), serial.baudRate(), serial.logging());
         }},
        {"baud rate",
         [](TessarineDocument& d) {
             TessarineSerialDriver& serial = d.serialDriver();
             serial.configure(serial.portName(), 115200, serial.logging());
         }},
        {"network address",
         [](TessarineDocument& d) { d.tcpDriver().configure(QStringLiteral("10.0.0.9"), 6810, false); }},
        {"detailed logging",
         [](TessarineDocument& d) { d.setDetailedOpcodeLogging(!d.detailedOpcodeLogging()); }},
        {"HDB-DOS mapping", [](TessarineDocument& d) { d.setHDBDOSMapping(!d.hdbDOSMapping()); }},
        {"connection type",
         [](TessarineDocument& d) { d.setConnectionType(TessarineDocument::ConnectionType::network); }},
        {"a disk inserted",
         [&](TessarineDocument& d) { d.serialDriver().host().insertVirtualDisk(1, second.toStdString()); }},
        {"a disk written to another file",
         [&](TessarineDocument& d) {
             d.serialDriver().host().virtualDrives.get().at(0)->save(copy.toStdString());
             env.scheduler.runPosted(); // the drive tells its host on the host's thread
         }},
        {"a disk ejected", [](TessarineDocument& d) { d.serialDriver().host().ejectVirtualDisk(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const QByteArray before = readFileBytes(profilesFile());
        c.apply(*workspace.session());
        QDeadlineTimer deadline(20000);
        // Waits for both the new bytes and the end of the operation that wrote them. Leaving as
        // soon as the bytes differ could start the next row while the workspace is still busy with
        // this one.
        while ((readFileBytes(profilesFile()) == before || workspace.busy()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        // The loop also ends at its deadline, so the difference is checked again. This turns a
        // change that was never saved into a failure that carries the row's name.
        EXPECT_NE(readFileBytes(profilesFile()), before);
        EXPECT_FALSE(workspace.error());
    }
    const TessarineProfileSettings stored = workspace.state()->activeProfile().settings;
    EXPECT_EQ(stored.serial.portName, QStringLiteral("ttyUSB3"));
    EXPECT_EQ(stored.serial.baudRate, 115200);
    EXPECT_EQ(stored.network.ipAddress, QStringLiteral("10.0.0.9"));
    // The two flags were toggled from whatever they were at the start, so they are compared with
    // the live session and not with fixed values.
    EXPECT_EQ(stored.detailedOpcodeLogging, workspace.session()->detailedOpcodeLogging());
    EXPECT_EQ(stored.hdbDOSMapping, workspace.session()->hdbDOSMapping());
    EXPECT_EQ(stored.connectionType, TessarineProfileSettings::ConnectionType::network);
    ASSERT_EQ(stored.serial.disks.size(), 1);
    EXPECT_EQ(stored.serial.disks.front().imagePath, copy);
}

TEST_F(WorkspaceModelTest, AnOutsideEditStopsAutosaveUntilRetry) {
    Model& workspace = model();
    run(workspace.start());
    // The same JSON is written back in compact form. The profiles still mean the same, yet the
    // store must take this as an outside edit and not overwrite it.
    QByteArray compact =
        QJsonDocument::fromJson(readFileBytes(profilesFile())).toJson(QJsonDocument::Compact);
    writeFileBytes(profilesFile(), compact);

    setPortName(workspace, QStringLiteral("ttyS1"));
    run(workspace.saveChanges());
    EXPECT_EQ(workspace.error(),
              userMessage(TessarineProfileStoreError(TessarineProfileStoreError::Case::externalChange)));
    EXPECT_TRUE(workspace.savingFailed());
    // A second change after the failure must not reach the file either. The compact bytes are
    // still there after another saveChanges(), so the refusal lasts until retry() and is not
    // limited to one attempt.
    setPortName(workspace, QStringLiteral("ttyS2"));
    run(workspace.saveChanges());
    EXPECT_EQ(readFileBytes(profilesFile()), compact);

    // retry() accepts the file as it now is and saves the live settings over it. ttyS2 is written
    // because it is the latest value; ttyS1 was only a step on the way.
    run(workspace.retry());
    EXPECT_FALSE(workspace.error());
    EXPECT_FALSE(workspace.savingFailed());
    EXPECT_TRUE(readFileBytes(profilesFile()).contains("\"ttyS2\""));
}

TEST_F(WorkspaceModelTest, RetryReportsAProfileRemovedByHand) {
    Model& workspace = model();
    run(workspace.start());
    // The replacement file is valid but holds a different profile, so the model's active profile
    // has no entry to be saved into. retry() must report that and leave saving marked as failed,
    // not put the profile back.
    TessarineProfileState other = stateWithProfiles({QStringLiteral("Other")});
    writeFileBytes(profilesFile(), profileCoding::encode(other));
    run(workspace.retry());
    EXPECT_EQ(workspace.error(), QStringLiteral("That personal profile no longer exists."));
    EXPECT_TRUE(workspace.savingFailed());
}

TEST_F(WorkspaceModelTest, CloseWaitsForTheGuestsRequestThenSuspends) {
    TessarineProfileSettings settings;
    // The port is not meant to exist, so the test follows connectionRequested(), the wish to
    // connect, and never needs an open port. model(true) below gives the permission without which
    // autoConnect would have no effect.
    settings.serial.portName = QStringLiteral("/dev/tessarine-absent-port");
    settings.serial.autoConnect = true;
    writeProfile(settings);
    Model& workspace = model(true);
    run(workspace.start());
    TessarineSerialDriver& serial = workspace.session()->serialDriver();
    EXPECT_TRUE(serial.connectionRequested());

    // One byte, 0x50, leaves the host in the middle of a request, which the assertion confirms
    // before the close is tried. The 'A' sent further down completes the request and brings the
    // host back to a boundary.
    serial.host().send(std::vector<std::uint8_t>{0x50});
    ASSERT_FALSE(serial.host().isAtDiskChangeBoundary());
    // A refused close must leave everything as it was: the workspace is not suspended and the
    // driver still wants its connection. Only the error tells the user why.
    EXPECT_FALSE(run(workspace.closeWindow()));
    EXPECT_EQ(workspace.error(), Model::guestBoundaryText);
    EXPECT_FALSE(workspace.suspended());
    EXPECT_TRUE(serial.connectionRequested());

    serial.host().send(std::vector<std::uint8_t>{'A'});
    ASSERT_TRUE(serial.host().isAtDiskChangeBoundary());
    EXPECT_TRUE(run(workspace.closeWindow()));
    EXPECT_FALSE(workspace.error());
    EXPECT_TRUE(workspace.suspended());
    // Suspending withdraws the live wish to connect, so from here on the live driver and the
    // stored profile differ on purpose. Saving the live value now would lose autoConnect for the
    // next launch.
    EXPECT_FALSE(serial.connectionRequested());
    EXPECT_EQ(registration.unregistered, 1);
    // The stored flag keeps the live wish of the moment before the close.
    EXPECT_TRUE(workspace.state()->activeProfile().settings.serial.autoConnect);
    run(workspace.saveChanges()); // while suspended nothing is written
    EXPECT_TRUE(workspace.state()->activeProfile().settings.serial.autoConnect);

    // resume() undoes the close in full: the wish to connect comes back, and the one
    // unregistration is matched by one registration.
    workspace.resume();
    EXPECT_FALSE(workspace.suspended());
    EXPECT_TRUE(serial.connectionRequested());
    EXPECT_EQ(registration.registered, 1);
    // Ends the connection request that resume() restored, so the driver is not left trying for the
    // absent port while the fixture is taken down.
    serial.stop();
}

TEST_F(WorkspaceModelTest, NoTransportConnectsWithoutPermission) {
    TessarineProfileSettings settings;
    settings.serial.portName = QStringLiteral("/dev/tessarine-absent-port");
    settings.serial.autoConnect = true;
    writeProfile(settings);
    // The profile asks for a connection, but model(false) withholds the permission. The permission
    // must win at the start and again in resume(), which otherwise restores connections.
    Model& workspace = model(false);
    run(workspace.start());
    EXPECT_FALSE(workspace.session()->serialDriver().connectionRequested());
    EXPECT_TRUE(run(workspace.closeWindow()));
    workspace.resume();
    EXPECT_FALSE(workspace.session()->serialDriver().connectionRequested());
    EXPECT_FALSE(workspace.session()->tcpDriver().connectionRequested());
}

TEST_F(WorkspaceModelTest, ALeasedDriveRefusesTheClose) {
    TessarineProfileSettings settings;
    settings.network.disks = {{1, image("a.dsk"), {}}};
    writeProfile(settings);
    Model& workspace = model();
    run(workspace.start());
    TessarineHost& host = workspace.session()->tcpDriver().host();
    // The list is indexed by position, not by drive number. Drive 1 is the only disk on the
    // network host, so it is found at index 0.
    auto drive = host.virtualDrives.get().at(0);
    VirtualDrive::EditorLease lease = drive->beginEditorLease();
    // With the guest inside a request as well, the request is named first: it ends by itself.
    host.send(std::vector<std::uint8_t>{0x50});
    ASSERT_FALSE(host.isAtDiskChangeBoundary());
    EXPECT_FALSE(run(workspace.closeWindow()));
    EXPECT_EQ(workspace.error(), Model::guestBoundaryText);
    // Ending the request removes the first reason for the refusal. The close must now fail for the
    // lease, which shows that both conditions are checked on each attempt.
    host.send(std::vector<std::uint8_t>{'A'});
    ASSERT_TRUE(host.isAtDiskChangeBoundary());
    EXPECT_FALSE(run(workspace.closeWindow()));
    EXPECT_EQ(workspace.error(), Model::editorBoundaryText);
    // The token from beginEditorLease() gives the lease back. Nothing else changes before the next
    // close, so its success depends on the lease alone.
    drive->finishEditorLease(lease.token, std::nullopt);
    EXPECT_TRUE(run(workspace.closeWindow()));
}

TEST_F(WorkspaceModelTest, ClosingWithAChangedDiskLeavesOneRecoveryBatchAndANotice) {
    TessarineProfileSettings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}, {1, image("b.dsk"), {}}};
    // Drive 2 names a file that was never created. Its failure is reported with transport and
    // drive number, while drives 0 and 1 still load, so a missing image does not stop the start.
    settings.serial.disks.append({2, QString::fromStdString(folder.file("missing.dsk")), {}});
    writeProfile(settings);
    Model& workspace = model();
    run(workspace.start());
    ASSERT_TRUE(workspace.error());
    EXPECT_TRUE(workspace.error()->startsWith(QStringLiteral("Serial TS2: ")));
    EXPECT_FALSE(workspace.recoveryNotice());

    std::array<std::uint8_t, 256> sector{};
    sector.fill(7);
    workspace.session()->serialDriver().host().virtualDrives.get().at(1)->writeSector(0, sector, false);
    EXPECT_TRUE(run(workspace.closeWindow()));
    QDir recovery(workspace.recoveryFolder());
    QStringList batches = recovery.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(batches.size(), 1);
    // The copy's name holds a position in the batch, the transport, the drive number and the
    // image's file name. Drive 1 gets the leading 0 as the first copy in its batch. The unchanged
    // a.dsk leaves no copy.
    EXPECT_EQ(QDir(recovery.filePath(batches[0])).entryList(QDir::Files), QStringList{"0-serial-TS1-b.dsk"});
    EXPECT_EQ(workspace.recoveryNotice(), Model::recoveryNoticeText);
    EXPECT_EQ(workspace.pendingRecoveryBatches(), QSet<QString>{batches[0]});

    // Dismissing records the batch by name and leaves its folder in place. The later launch has to
    // read that record, because the batch itself is still there to be found.
    run(workspace.dismissRecoveryNotice());
    EXPECT_FALSE(workspace.recoveryNotice());
    EXPECT_TRUE(readFileBytes(QFileInfo(profilesFile()).path() + "/RecoveryAcknowledgements.json")
                    .contains(batches[0].toLatin1()));

    // A later launch finds only acknowledged batches.
    Model& restarted = model();
    run(restarted.start());
    EXPECT_FALSE(restarted.recoveryNotice());

    // The fixture collects the requested folder in opened, so the test can check which folder
    // would be shown. Dismissing the notice does not take this way to the copies away.
    run(workspace.showRecovery());
    EXPECT_EQ(opened, QStringList{workspace.recoveryFolder()});
}

// Turns the event loop until done() holds; the deadline only stops a test that would hang.
template <typename Predicate> bool spinUntil(Predicate done) {
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // The condition is evaluated once more, so the result tells whether it holds now and not
    // whether the time ran out. A condition met during the last pass still counts as success.
    return done();
}

// The recovery batches written so far: for each batch folder that holds its image, the images by
// file name.
std::map<QString, std::map<QString, QByteArray>> recoveryBatches(const QString& root) {
    std::map<QString, std::map<QString, QByteArray>> batches;
    QDir recovery(root);
    for (const QFileInfo& batch : recovery.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::map<QString, QByteArray> files;
        for (const QFileInfo& file : QDir(batch.filePath()).entryInfoList(QDir::Files)) {
            files[file.fileName()] = readFileBytes(file.filePath());
        }
        // A batch folder can be seen before its image has been written. Leaving out empty folders
        // keeps a waiting test from counting a batch too early.
        if (!files.empty()) {
            batches[batch.fileName()] = files;
        }
    }
    return batches;
}

TEST_F(WorkspaceModelTest, EveryWayAChangedDiskLeavesItsDriveWritesARecoveryBatchAndTheNotice) {
    TessarineProfileSettings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}, {1, image("b.dsk"), {}}, {2, image("c.dsk"), {}}};
    settings.network.disks = {{3, image("d.dsk"), {}}};
    writeProfile(settings);
    Model& workspace = model();
    run(workspace.start());
    TessarineHost& serial = workspace.session()->serialDriver().host();
    TessarineHost& network = workspace.session()->tcpDriver().host();
    std::array<std::uint8_t, 256> sector{};
    sector.fill(7);
    // Images in this test are 512 zero bytes, two sectors of 256. Writing sector 1 changes bytes
    // 256 to 511, so the expected copy is 256 zeros followed by 256 sevens.
    QByteArray changed(512, 0);
    changed.replace(256, 256, QByteArray(256, 7));
    // Checks that the guest's write succeeded, since a row whose write failed would find no
    // changed disk to recover. The assertion leaves only this lambda, not the test around it.
    auto write = [&](TessarineHost& host, std::int64_t drive) {
        ASSERT_EQ(host.firstDrive(drive)->writeSector(1, sector, false), 0);
    };
    struct Case {
        const char* how;
        std::function<void()> act;
        QString file; // the one file of the new batch; empty: no batch
    };
    const QString replacement = image("e.dsk");
    // The order of the rows matters. The unchanged eject comes first, while no notice is up yet,
    // and the reload works on e.dsk, which the replace row has put into network drive 3.
    const Case cases[] = {
        {"an unchanged disk ejected", [&] { serial.ejectVirtualDisk(0); }, {}},
        {"eject from the window or System view",
         [&] {
             write(serial, 1);
             serial.ejectVirtualDisk(1);
         },
         "0-serial-TS1-b.dsk"},
        {"ts disk eject from the guest",
         [&] {
             write(serial, 2);
             EXPECT_EQ(serial.textCommands().processTessarineAPICommand("ts disk eject 2"),
                       "OK command successful\n\rDisk ejected from drive 2.\r\n");
         },
         "0-serial-TS2-c.dsk"},
        {"replace",
         [&] {
             write(network, 3);
             network.insertVirtualDisk(3, replacement.toStdString());
         },
         "0-network-TS3-d.dsk"},
        {"reload",
         [&] {
             // The drive is written again because the replacement arrived unchanged. Reloading
             // drops this new change in favour of the file, so the old contents must be copied
             // first; runPosted() then carries out the work posted to the scheduler.
             write(network, 3);
             network.firstDrive(3)->reload();
             env.scheduler.runPosted();
         },
         "0-network-TS3-e.dsk"},
    };
    std::size_t expected = 0;
    auto before = recoveryBatches(workspace.recoveryFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.act();
        expected += c.file.isEmpty() ? 0 : 1;
        // Waits for the total number of batches, which grows by one for each row that names a
        // file. In the first row the total is already right at 0, so the extra event turn that
        // follows gives a wrongly made batch a chance to appear.
        ASSERT_TRUE(
            spinUntil([&] { return recoveryBatches(workspace.recoveryFolder()).size() == expected; }));
        QCoreApplication::processEvents();
        auto after = recoveryBatches(workspace.recoveryFolder());
        ASSERT_EQ(after.size(), expected);
        if (!c.file.isEmpty()) {
            // Batch folder names are not known beforehand. Removing those seen before this row
            // leaves exactly the new one, whose file name and contents can then be compared.
            for (const auto& [name, files] : before) {
                after.erase(name);
            }
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after.begin()->second, (std::map<QString, QByteArray>{{c.file, changed}}));
            // The notice follows once the batch is counted as pending.
            EXPECT_TRUE(spinUntil(
                [&] { return std::size_t(workspace.pendingRecoveryBatches().size()) == expected; }));
            EXPECT_EQ(workspace.recoveryNotice(), Model::recoveryNoticeText);
        } else {
            // This holds only because the unchanged disk is the first row. Nothing here dismisses
            // the notice, so after a row with a batch it stays up.
            EXPECT_FALSE(workspace.recoveryNotice());
        }
        before = recoveryBatches(workspace.recoveryFolder());
    }
    // Four of the five rows change a disk before it leaves its drive, and each adds one batch. The
    // batches stay pending together; a new one does not replace an earlier one.
    EXPECT_EQ(workspace.pendingRecoveryBatches().size(), 4);
    EXPECT_FALSE(workspace.error());
    // The image files themselves were never written.
    EXPECT_EQ(readFileBytes(QString::fromStdString(folder.file("b.dsk"))), QByteArray(512, 0));
}

// A profiles file that cannot be loaded (not JSON, or a link to a drive that is not mounted) is
// left as it is through a start and a close, and the error says what is wrong and where the file is.
TEST_F(WorkspaceModelTest, AStartThatCannotLoadLeavesNothingLoaded) {
    QDir().mkpath(QFileInfo(profilesFile()).path());
    const QString target = QString::fromStdString(folder.file("unmounted/Profiles.json"));
    struct Case {
        const char* name;
        std::function<void()> place;
        QString errorStart;
        QString named; // a further text the error holds
    };
    const std::vector<Case> cases = {
        {"not JSON", [&] { writeFileBytes(profilesFile(), "not json"); },
         QStringLiteral("Personal profiles could not be decoded."), profilesFile()},
        {"dangling link", [&] { QFile::link(target, profilesFile()); },
         QStringLiteral("Personal profiles could not be read."), target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row placed. For a link this removes the link itself and not its
        // target, so every row starts with a free path.
        QFile::remove(profilesFile());
        c.place();
        const QFileInfo before(profilesFile());
        // A dangling link has no bytes to read, so for that row only the link and its target are
        // compared afterwards. The bytes serve the row with a regular file.
        const QByteArray bytes = before.isSymLink() ? QByteArray() : readFileBytes(profilesFile());
        Model& workspace = model();
        run(workspace.start());
        EXPECT_FALSE(workspace.state());
        EXPECT_TRUE(workspace.savingFailed());
        // The optional must hold a value before it is dereferenced below. Recording the failure
        // and going on lets the other row still run, where a fatal assertion would end the test.
        if (!workspace.error()) {
            ADD_FAILURE() << "no error";
            continue;
        }
        EXPECT_TRUE(workspace.error()->startsWith(c.errorStart)) << workspace.error()->toStdString();
        EXPECT_TRUE(workspace.error()->contains(c.named)) << workspace.error()->toStdString();
        EXPECT_TRUE(workspace.error()->contains(profilesFile())) << workspace.error()->toStdString();
        EXPECT_EQ(workspace.session(), nullptr);
        EXPECT_TRUE(run(workspace.closeWindow()));
        const QFileInfo after(profilesFile());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        if (!after.isSymLink()) {
            EXPECT_EQ(readFileBytes(profilesFile()), bytes);
        }
    }
    // Writing through the link would have created the target. Its absence shows that neither the
    // start nor the close put a fresh profiles file there.
    EXPECT_FALSE(QFileInfo::exists(target));
}

// A session document (two hosts, each with its MIDI and printer services) is made for the loaded
// profile only: none stands in while the profiles load.
TEST_F(WorkspaceModelTest, TheOnlyDocumentMadeIsTheLoadedProfiles) {
    writeProfile(TessarineProfileSettings());
    int made = 0;
    Model::Services counted = services();
    // The capture copies the original factory before the assignment replaces it. If the wrapper
    // called counted.makeDocument instead, it would call itself without end.
    counted.makeDocument = [&made, make = counted.makeDocument] {
        ++made;
        return make();
    };
    models.push_back(std::make_unique<Model>(counted, profilesFile(), false, false, ordinaryLaunch()));
    Model& workspace = *models.back();
    // The constructor must not make a document, and start() must make exactly one. The same
    // document then has to be filed in sessions() under the active profile's id, so it is the
    // profile's own and not a spare.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(workspace.session(), nullptr);
    run(workspace.start());
    EXPECT_EQ(made, 1);
    ASSERT_NE(workspace.session(), nullptr);
    EXPECT_EQ(workspace.sessions().at(workspace.state()->activeProfileID).document, workspace.session());
}

} // namespace

// Each failure around the recovery copies is reported once, in its own sentence, and loses nothing:
// the notice stays, nothing is opened, and a close that cannot keep its copies leaves the session
// registered and running.
TEST_F(WorkspaceModelTest, RecoveryFailuresAreReportedAndLoseNothing) {
    struct Case {
        const char* name;
        // Before the start: `recovery` is the Recovery folder, `acknowledgements` its record.
        std::function<void(const QString& recovery, const QString& acknowledgements)> arrange;
        // After the start; returns what it changed.
        std::function<void(Model&, const QString& recovery, const QString& acknowledgements)> act;
        QString errorStart;
        bool noticeStays;
    };
    // One identifier serves all rows, since each row begins with a fresh folder. Its text without
    // braces is the name of the batch folder that writeBatch lays down as if an earlier run had
    // left it.
    const QUuid batch = QUuid::createUuid();
    auto writeBatch = [batch](const QString& recovery, const QString&) {
        const QString folder = recovery + QLatin1Char('/') + batch.toString(QUuid::WithoutBraces);
        QDir().mkpath(folder);
        writeFileBytes(folder + QStringLiteral("/0-serial-TS1-a.dsk"), QByteArray(256, 'a'));
    };
    auto nothing = [](Model&, const QString&, const QString&) {};
    const std::vector<Case> cases{
        {"an unreadable acknowledgements record",
         [&](const QString& recovery, const QString& acknowledgements) {
             writeBatch(recovery, acknowledgements);
             writeFileBytes(acknowledgements, "not a record");
         },
         nothing, QStringLiteral("Recovery copies could not be checked. "), false},
        {"a dismissal whose record cannot be written", writeBatch,
         [](Model& workspace, const QString&, const QString& acknowledgements) {
             ASSERT_TRUE(workspace.recoveryNotice());
             // A folder at the record's path makes the write fail whatever rights the test runs
             // with. The notice must stay up, and the flag for a dismissal under way must be
             // cleared although the dismissal failed.
             QDir().mkpath(acknowledgements); // a folder where the record goes
             run(workspace.dismissRecoveryNotice());
             EXPECT_FALSE(workspace.dismissingRecoveryNotice());
         },
         QStringLiteral("The recovery notice could not be dismissed. "), true},
        {"Show Recovery with a file in the folder's place",
         [](const QString& recovery, const QString&) { writeFileBytes(recovery, "in the way"); },
         [](Model& workspace, const QString&, const QString&) {
             // Clears whatever the start may have reported about the blocked folder, so the error
             // checked after the row can only come from showRecovery().
             workspace.clearError();
             run(workspace.showRecovery());
         },
         QStringLiteral("The Recovery folder could not be opened. "), false},
        {"a close whose recovery copy cannot be written",
         [](const QString& recovery, const QString&) { writeFileBytes(recovery, "in the way"); },
         [this](Model& workspace, const QString&, const QString&) {
             std::array<std::uint8_t, 256> sector{};
             sector.fill(7);
             workspace.session()->serialDriver().host().virtualDrives.get().at(0)->writeSector(0, sector,
                                                                                               false);
             // The count is taken just before the close. One more registration afterwards means
             // that the session was registered again when the copy failed, and reading sector 0
             // shows that the guest's change is still there.
             const int registered = registration.registered;
             EXPECT_FALSE(run(workspace.closeWindow()));
             EXPECT_EQ(registration.registered, registered + 1);
             EXPECT_FALSE(workspace.busy());
             // The changed disk is still served as changed.
             EXPECT_EQ(workspace.session()
                           ->serialDriver()
                           .host()
                           .virtualDrives.get()
                           .at(0)
                           ->readSector(0, false)
                           .bytes,
                       sector);
         },
         QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old model goes first, then objects waiting for deferred deletion, and only then the
        // files. Otherwise something from the previous row could still use the folder while it is
        // removed and filled again.
        models.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(folder.file("profiles"));
        TessarineProfileSettings settings;
        settings.serial.disks = {{0, image("a.dsk"), {}}};
        writeProfile(settings);
        Model& workspace = model();
        const QString recovery = workspace.recoveryFolder();
        const QString acknowledgements = QFileInfo(profilesFile()).path() + "/RecoveryAcknowledgements.json";
        // arrange() needs the paths taken from the new model, but must run before start(), which
        // checks the recovery folder and its record.
        c.arrange(recovery, acknowledgements);
        run(workspace.start());
        c.act(workspace, recovery, acknowledgements);
        if (!workspace.error()) {
            ADD_FAILURE() << "no error";
            continue;
        }
        EXPECT_TRUE(workspace.error()->startsWith(c.errorStart)) << workspace.error()->toStdString();
        // The fixed sentence is not enough: the message must go on after it with the reason for
        // the failure.
        EXPECT_GT(workspace.error()->size(), c.errorStart.size()) << "says why";
        EXPECT_EQ(workspace.recoveryNotice().has_value(), c.noticeStays);
        EXPECT_TRUE(opened.isEmpty());
    }
}
