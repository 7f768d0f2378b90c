/*
 * Tests how the workspace moves between two stored profiles and what happens to the session being
 * left. The fixture writes profiles A and B, a model loads A, and the tests then switch, change
 * transport, create, rename or delete, checking the live session, the stored state and the error
 * together. Sessions are cached by profile id, so several tests compare object identity to tell a
 * reused session from a new one. Refusals by the store, by an editor lease or by a busy workspace
 * must leave the earlier session in place.
 */
#include "WorkspaceTestSupport.h"

namespace {

using namespace workspaceTesting;
using Type = TessarineDocument::ConnectionType;

// Adds the two-profile file to the workspace fixture and keeps the profile ids in a and b. These
// are set by writeTwoProfiles(), so a test must call it before using them, and before start(),
// which reads the file.
class WorkspaceSwitchingTest : public WorkspaceModelTest {
  protected:
    // Two profiles: A (active) with one serial disk, B with one network disk and a missing one.
    void writeTwoProfiles() {
        TessarineProfileState state = stateWithProfiles({QStringLiteral("A"), QStringLiteral("B")});
        state.profiles[0].settings.serial.disks = {{0, image("a.dsk"), {}}};
        state.profiles[1].settings.network.disks = {{1, image("b.dsk"), {}},
                                                    {2, QString::fromStdString(folder.file("gone.dsk")), {}}};
        a = state.profiles[0].id;
        b = state.profiles[1].id;
        QDir().mkpath(QFileInfo(profilesFile()).path());
        writeFileBytes(profilesFile(), profileCoding::encode(state));
    }
    std::shared_ptr<VirtualDrive> firstDrive(Model& model, bool network = false) {
        TessarineDocument& doc = *model.session();
        // Index 0 is the first disk on the chosen host, whatever its drive number: drive 0 for A's
        // serial disk, drive 1 for B's network disk. The host must have a disk, since at() throws
        // on an empty list.
        return (network ? doc.tcpDriver().host() : doc.serialDriver().host()).virtualDrives.get().at(0);
    }
    QUuid a;
    QUuid b;
};

TEST_F(WorkspaceSwitchingTest, SwitchingLoadsTheOtherProfileAndBackReusesTheCachedSession) {
    writeTwoProfiles();
    Model& workspace = model();
    run(workspace.start());
    auto sessionA = workspace.session();

    run(workspace.selectProfile(b));
    EXPECT_EQ(workspace.state()->activeProfileID, b);
    EXPECT_EQ(workspace.activeProfileName(), QStringLiteral("B"));
    // A different document shows that B was loaded as a session of its own and not into A's. Its
    // network disk answers a read although the second disk is missing.
    EXPECT_NE(workspace.session(), sessionA);
    EXPECT_EQ(firstDrive(workspace, true)->readSector(0, false).status, 0);
    ASSERT_TRUE(workspace.error());
    EXPECT_TRUE(workspace.error()->startsWith(QStringLiteral("Network TS2: ")));
    // Only one of B's disks is missing, so the error is a single line. A line break would mean
    // that another failure had been added to it.
    EXPECT_FALSE(workspace.error()->contains(QLatin1Char('\n')));
    EXPECT_FALSE(workspace.busy());
    EXPECT_FALSE(workspace.interactionLocked());

    // Back to A: its session comes from the cache; its image file is not read again.
    QFile::remove(QString::fromStdString(folder.file("a.dsk")));
    run(workspace.selectProfile(a));
    EXPECT_EQ(workspace.session(), sessionA);
    EXPECT_FALSE(workspace.error());
    // The image file was deleted before the switch back, so a successful read can only be served
    // by the drive kept in the cached session. Both sessions stay in the map.
    EXPECT_EQ(firstDrive(workspace)->readSector(0, false).status, 0);
    EXPECT_EQ(workspace.sessions().size(), 2u);

    // Selecting the active profile changes nothing, not even the error.
    workspace.clearError();
    run(workspace.selectProfile(a));
    EXPECT_FALSE(workspace.error());
}

// The workspace makes one session object with each document and keeps it as long as the document:
// the window and the companion registration are given that object, a cached profile brings its own back,
// and a deleted profile's session goes with its document.
TEST_F(WorkspaceSwitchingTest, EachDocumentHasOneSessionObjectForItsWholeLife) {
    writeTwoProfiles();
    Model& workspace = model();
    EXPECT_EQ(workspace.liveSession(), nullptr);
    run(workspace.start());
    TessarineSession* sessionA = workspace.liveSession();
    ASSERT_NE(sessionA, nullptr);
    EXPECT_EQ(workspace.sessionOf(*workspace.session()), sessionA);
    EXPECT_EQ(sessionA->drives().size(), 1u); // A's serial disk, read through its session

    run(workspace.selectProfile(b));
    TessarineSession* sessionB = workspace.liveSession();
    ASSERT_NE(sessionB, nullptr);
    EXPECT_NE(sessionB, sessionA);
    EXPECT_EQ(registration.last, sessionA); // A's session object is withdrawn from the companion
    // The stored profile B sets no connection type, so its session reports the default serial
    // transport even though its disks are on the network host.
    EXPECT_EQ(sessionB->linkState().transport, LinkTransport::serial);

    run(workspace.selectProfile(a));
    EXPECT_EQ(workspace.liveSession(), sessionA);
    EXPECT_EQ(registration.last, sessionB);

    // The QPointer becomes null when the session object is destroyed, so it can be tested without
    // touching freed memory. The deferred deletions are delivered by hand below, because a test
    // has no event loop of its own to do it.
    const QPointer<TessarineSession> gone(sessionB);
    run(workspace.deleteProfile(b));
    EXPECT_FALSE(workspace.error());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(workspace.liveSession(), sessionA);
}

TEST_F(WorkspaceSwitchingTest, AStoreRefusalKeepsThePreviousSession) {
    writeTwoProfiles();
    // Connections are allowed here because the test must see the driver ask for its connection
    // again after the refused switch.
    Model& workspace = model(true);
    run(workspace.start());
    auto sessionA = workspace.session();
    TessarineSerialDriver& serial = sessionA->serialDriver();
    serial.configure(QStringLiteral("/dev/tessarine-absent-port"), 57600, false);
    serial.connect();
    run(workspace.saveChanges()); // stores autoConnect with the port name
    ASSERT_TRUE(workspace.state()->activeProfile().settings.serial.autoConnect);

    // Another program rewrites the file while the switch prepares B.
    QByteArray bytes = readFileBytes(profilesFile());
    // One added newline leaves the JSON valid but changes the file, which is enough for the store
    // to refuse the write that would make B active.
    writeFileBytes(profilesFile(), bytes + "\n");
    run(workspace.selectProfile(b));
    EXPECT_EQ(workspace.error(),
              userMessage(TessarineProfileStoreError(TessarineProfileStoreError::Case::externalChange)));
    EXPECT_EQ(workspace.session(), sessionA);
    EXPECT_EQ(workspace.state()->activeProfileID, a);
    // The session prepared for B must not stay in the cache after the refusal. A is still both the
    // stored active profile and the live session.
    EXPECT_EQ(workspace.sessions().count(b), 0u);
    EXPECT_TRUE(serial.connectionRequested()); // reconnected as its saved settings ask
    EXPECT_GE(registration.registered, 1);
    serial.stop();
}

TEST_F(WorkspaceSwitchingTest, AnEditorLeaseRefusesEveryOperationThatLeavesTheSession) {
    writeTwoProfiles();
    Model& workspace = model();
    run(workspace.start());
    auto drive = firstDrive(workspace);
    VirtualDrive::EditorLease lease = drive->beginEditorLease();

    run(workspace.selectProfile(b));
    EXPECT_EQ(workspace.error(), Model::editorBoundaryText);
    // The error is cleared between the attempts, so each operation has to report the lease itself
    // and cannot pass on the message left by the one before.
    workspace.clearError();
    run(workspace.deleteProfile(a));
    EXPECT_EQ(workspace.error(), Model::editorBoundaryText);
    workspace.clearError();
    run(workspace.setTransport(Type::network));
    EXPECT_EQ(workspace.error(), Model::editorBoundaryText);
    // The refusals must come before anything is changed: the transport is still serial, A is still
    // active, and both profiles are still there.
    EXPECT_EQ(workspace.session()->connectionType(), Type::serial);
    EXPECT_EQ(workspace.state()->activeProfileID, a);
    EXPECT_EQ(workspace.state()->profiles.size(), 2);
    drive->finishEditorLease(lease.token, std::nullopt);
}

TEST_F(WorkspaceSwitchingTest, TheTransportIsSavedOrRevertedWhenTheSaveFails) {
    writeTwoProfiles();
    Model& workspace = model();
    run(workspace.start());
    run(workspace.setTransport(Type::network));
    EXPECT_EQ(workspace.session()->connectionType(), Type::network);
    EXPECT_EQ(workspace.state()->activeProfile().settings.connectionType,
              TessarineProfileSettings::ConnectionType::network);
    EXPECT_FALSE(workspace.error());

    // A trailing space counts as an outside edit, so the next save fails. The transport has by
    // then been saved as network, and that is the value the live session must return to.
    writeFileBytes(profilesFile(), readFileBytes(profilesFile()) + " ");
    run(workspace.setTransport(Type::serial));
    EXPECT_EQ(workspace.session()->connectionType(), Type::network);
    EXPECT_EQ(workspace.error(),
              userMessage(TessarineProfileStoreError(TessarineProfileStoreError::Case::externalChange)));
    // A failed save must not leave the workspace suspended; the session goes on with its earlier
    // transport.
    EXPECT_FALSE(workspace.suspended());
}

TEST_F(WorkspaceSwitchingTest, CreateRenameAndDelete) {
    writeTwoProfiles();
    Model& workspace = model();
    run(workspace.start());

    // With true the new profile copies the active one's settings, here A's serial disk; with false
    // it gets the defaults. Spaces around the name are removed, and creating a profile does not
    // switch to it.
    run(workspace.createProfile(QStringLiteral("  Copy  "), true));
    run(workspace.createProfile(QStringLiteral("Fresh"), false));
    ASSERT_EQ(workspace.state()->profiles.size(), 4);
    EXPECT_EQ(workspace.state()->profiles[2].name, QStringLiteral("Copy"));
    EXPECT_EQ(workspace.state()->profiles[2].settings.serial.disks,
              workspace.state()->profiles[0].settings.serial.disks);
    EXPECT_EQ(workspace.state()->profiles[3].settings, TessarineProfileSettings());
    EXPECT_EQ(workspace.state()->activeProfileID, a);

    // Names are compared without regard to case, so "copy" collides with "Copy". A profile does
    // not collide with itself: changing "B" to "b" is allowed.
    run(workspace.renameProfile(b, QStringLiteral("copy")));
    EXPECT_EQ(workspace.error(), QStringLiteral("A personal profile already has that name."));
    run(workspace.renameProfile(b, QStringLiteral("b")));
    EXPECT_FALSE(workspace.error());
    EXPECT_EQ(workspace.state()->profiles[1].name, QStringLiteral("b"));

    // Deleting the active profile switches to the first other one and keeps copies of its
    // guest-changed disk.
    std::array<std::uint8_t, 256> sector{};
    sector.fill(9);
    firstDrive(workspace)->writeSector(0, sector, false);
    // Of the four profiles three remain, and B is the first of them. A's changed disk leaves with
    // its session, so it must be copied to a recovery batch just as in a close.
    run(workspace.deleteProfile(a));
    EXPECT_EQ(workspace.state()->profiles.size(), 3);
    EXPECT_EQ(workspace.state()->activeProfileID, b);
    EXPECT_EQ(workspace.sessions().count(a), 0u);
    EXPECT_EQ(workspace.recoveryNotice(), Model::recoveryNoticeText);
    EXPECT_EQ(QDir(workspace.recoveryFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(WorkspaceSwitchingTest, TheOnlyProfileCannotBeDeleted) {
    // No profiles file is written first, so start() creates one with a single profile. Deleting it
    // must be refused before the workspace turns busy or changes its state.
    Model& workspace = model();
    run(workspace.start());
    run(workspace.deleteProfile(workspace.state()->activeProfileID));
    EXPECT_EQ(workspace.error(), QStringLiteral("Keep at least one personal profile."));
    EXPECT_EQ(workspace.state()->profiles.size(), 1);
    EXPECT_FALSE(workspace.busy());
}

// While one operation is under way every other one that leaves or edits the session returns at once
// and changes nothing: the workspace is busy.
TEST_F(WorkspaceSwitchingTest, OperationsAskedForWhileBusyReturnAtOnceAndChangeNothing) {
    writeTwoProfiles();
    Model& workspace = model();
    run(workspace.start());
    auto sessionA = workspace.session();

    // The task runs up to its first wait as soon as it is called, so the workspace is already busy
    // when the call returns. It must be kept and awaited below for the switch to finish.
    QCoro::Task<> switching = workspace.selectProfile(b); // waits for B's images off the main thread
    ASSERT_TRUE(workspace.busy());
    run(workspace.setTransport(Type::network));
    run(workspace.createProfile(QStringLiteral("C"), false));
    run(workspace.renameProfile(a, QStringLiteral("Renamed")));
    run(workspace.deleteProfile(a));
    run(workspace.selectProfile(a));
    run(workspace.retry());
    // closeWindow() answers false while another operation runs, so the window stays open and the
    // switch can end normally.
    EXPECT_FALSE(run(workspace.closeWindow()));
    EXPECT_EQ(workspace.session(), sessionA) << "nothing switched before the first operation ended";
    EXPECT_EQ(sessionA->connectionType(), Type::serial);
    EXPECT_FALSE(workspace.suspended());

    // A task can only be moved, and run() takes it over to wait for its end. The switch must then
    // finish as if the other calls had never been made: B is active, and there are still two
    // profiles, with A's name and transport unchanged.
    run(std::move(switching));
    EXPECT_FALSE(workspace.busy());
    EXPECT_EQ(workspace.state()->activeProfileID, b);
    ASSERT_EQ(workspace.state()->profiles.size(), 2);
    EXPECT_EQ(workspace.state()->profile(a)->name, QStringLiteral("A"));
    EXPECT_EQ(sessionA->connectionType(), Type::serial);
}

} // namespace
