/*
 * Drives the companion from the main window's side, with a real companion and session over a
 * document whose scheduler, clock and console are fakes. The tests put a session into the
 * companion's register, by attaching a window or by a direct call, then act through the view, the
 * session or the editor bridge and read the effect back from the companion. Registration is the
 * state they share: disk insertion and editor documents work while the session is registered and
 * stop once it is unregistered.
 */
#include "ui/Companion/DocumentCompanionSession.h"
#include "ui/Companion/IntegratedMainWindowCompanion.h"

#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"

#include "FakeEnvironment.h"
#include "IntegrationTestSupport.h"
#include "TemporaryFolder.h"
#include "ViewTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

using integration_test::failureText;
using integration_test::fileBytes;
using integration_test::Ran;
using integration_test::run;

// Member order matters here. The document takes references to the environment and the ports, and
// the session takes the document, so each must be built before its user. Destruction runs in
// reverse, so the companion goes before the session it may still have registered.
struct Fixture {
    FakeEnvironment environment;
    // With an hour between polls, the watcher does not poll again in the middle of a test.
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document{
        TessarineHostEnvironment{environment.scheduler, environment.clock, environment.console, {}, {}},
        ports, TessarineDocument::ConnectionType::serial};
    // The companion knows a session by its session object, as the workspace registers it.
    TessarineSession session{document};
    TemporaryFolder folder;
    // The services are complete before the companion is constructed, because the lambda is called
    // in place. It reads the temporary folder, which therefore has to be declared above.
    TessarineCompanion companion{[this] {
        TessarineCompanion::Services services;
        services.makeSession = DocumentCompanionSession::factory();
        services.receivedDisksRoot = folder.file("ReceivedDisks");
        services.shortVersion = QStringLiteral("1.0");
        // Nothing exists at this location, so asking for the editor ends in the install notice
        // that the first test expects.
        services.fixedApplicationLocation = QStringLiteral("/nonexistent/yarrow.desktop");
        return services;
    }()};
};

TEST(IntegratedMainWindowCompanion, ForwardsTheSessionAndTheTextsOfTheIntegration) {
    Fixture fixture;
    std::vector<int> libraryDrives;
    // The view does not open a library itself: showLibrary hands the session and drive to this
    // callback, which records the drive.
    IntegratedMainWindowCompanion view(fixture.companion,
                                       [&](TessarineSession&, int drive) { libraryDrives.push_back(drive); });
    int noticeChanges = 0;
    QObject::connect(&view, &MainWindowCompanion::noticeChanged, [&] { ++noticeChanges; });
    QWidget window;

    view.attachWindow(window, fixture.session);
    EXPECT_TRUE(fixture.companion.isRegistered(fixture.session));
    EXPECT_EQ(fixture.companion.window(fixture.session), &window);

    view.edit(1, fixture.session);
    EXPECT_FALSE(view.editorAvailable());
    EXPECT_EQ(view.notice(), QString("Install the matching Yarrow Rozo version to edit disks."));
    EXPECT_EQ(noticeChanges, 1);
    // Clearing through the view has to empty the companion's notice too, so both are checked.
    view.clearNotice();
    EXPECT_FALSE(view.notice());
    EXPECT_FALSE(fixture.companion.notice());

    fixture.companion.setStatusMessage(QStringLiteral("Copy inserted in TS1."));
    EXPECT_EQ(view.statusMessage(), QString("Copy inserted in TS1."));
    view.clearStatusMessage();
    EXPECT_FALSE(fixture.companion.statusMessage());

    view.showLibrary(fixture.session, 2);
    EXPECT_EQ(libraryDrives, std::vector<int>{2});

    view.unregisterSession(fixture.session);
    EXPECT_FALSE(fixture.companion.isRegistered(fixture.session));
}

// A session the companion serves inserts the disks exported for it with its own command, as separate
// copies in the received-disks folder; once the companion lets the session go, the command inserts
// nothing.
TEST(DocumentCompanionSession, TheSessionInsertsExportedDisksThroughTheCompanionWhileItIsServed) {
    Fixture fixture;
    const QUrl file = QUrl::fromLocalFile(
        QString::fromStdString(fixture.folder.write("Pinball.dsk", std::vector<std::uint8_t>(256, 'p'))));
    // The session exists but is not registered yet, so its insert command ends as cancelled
    // instead of reaching the companion.
    Ran unserved = run(fixture.session.insertReceivedDisk(file, 1, {}));
    EXPECT_EQ(failureText(unserved.failure), "The operation was cancelled.");

    fixture.companion.registerSession(fixture.session);
    Ran ran = run(fixture.session.insertReceivedDisk(file, 1, {}));
    ASSERT_TRUE(ran.finished);
    ASSERT_EQ(failureText(ran.failure), "");
    const std::optional<SessionDrive> drive = fixture.session.drive(1);
    ASSERT_TRUE(drive);
    // The drive must hold the copy in the received-disks folder. A path to the exported
    // Pinball.dsk itself would mean that no separate copy was made.
    EXPECT_TRUE(drive->imagePath.startsWith(QString::fromStdString(fixture.folder.file("ReceivedDisks"))))
        << drive->imagePath.toStdString();
    EXPECT_EQ(fileBytes(drive->imagePath.toStdString()), QByteArray(256, 'p'));
    EXPECT_TRUE(fixture.companion.statusMessageText().startsWith("Inserted a separate library copy in TS1."));

    fixture.companion.unregisterSession(fixture.session);
    // Drive 2 is used because drive 1 still holds the disk inserted above. An empty drive
    // afterwards shows that this command inserted nothing.
    Ran unregistered = run(fixture.session.insertReceivedDisk(file, 2, {}));
    EXPECT_EQ(failureText(unregistered.failure), "The operation was cancelled.");
    EXPECT_FALSE(fixture.session.drive(2));
}

} // namespace

#include "editor/DiskEditorUI.h"
#include "ui/Companion/CompanionEditorWindows.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h"

namespace {

TEST(CompanionEditorWindows, EditorAlertsGoToTheSessionWindow) {
    Fixture fixture;
    DiskImageEditorCoordinator editors(viewTest::context());
    auto bridge = installEditorWindows(fixture.companion, editors, viewTest::context());
    QWidget window;

    fixture.companion.attachWindow(&window, fixture.session);

    auto editorDocument = bridge->editorDocument(fixture.session);
    ASSERT_TRUE(editorDocument);
    // The fixture's document is serial, so the editor must work on the serial driver's host,
    // compared here by address and not by content.
    EXPECT_EQ(editorDocument->currentHost(), &fixture.document.serialDriver().host());
    EXPECT_TRUE(bridge->window(*editorDocument));
    fixture.companion.unregisterSession(fixture.session);
    EXPECT_FALSE(bridge->editorDocument(fixture.session));
}

} // namespace
