#include "ui/Companion/DocumentCompanionSession.h"
#include "ui/Companion/IntegratedMainWindowCompanion.h"

#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"

#include "FakeEnvironment.h"
#include "ViewTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct Fixture {
    FakeEnvironment environment;
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document{
        TessarineHostEnvironment{environment.scheduler, environment.clock, environment.console, {}, {}},
        ports, TessarineDocument::ConnectionType::serial};
    // The companion knows a session by its session object, as the workspace registers it.
    TessarineSession session{document};
    TessarineCompanion companion{[] {
        TessarineCompanion::Services services;
        services.makeSession = DocumentCompanionSession::factory();
        services.shortVersion = QStringLiteral("1.0");
        services.fixedApplicationLocation = QStringLiteral("/nonexistent/yarrow.desktop");
        return services;
    }()};
};

TEST(IntegratedMainWindowCompanion, ForwardsTheSessionAndTheTextsOfTheIntegration) {
    Fixture fixture;
    std::vector<int> libraryDrives;
    IntegratedMainWindowCompanion view(fixture.companion,
                                       [&](TessarineSession&, int drive) { libraryDrives.push_back(drive); });
    int noticeChanges = 0;
    QObject::connect(&view, &MainWindowCompanion::noticeChanged, [&] { ++noticeChanges; });
    QWidget window;

    view.attachWindow(window, fixture.session);
    EXPECT_TRUE(fixture.companion.isRegistered(&fixture.session));
    EXPECT_EQ(fixture.companion.window(&fixture.session), &window);

    view.edit(1, fixture.session);
    EXPECT_FALSE(view.editorAvailable());
    EXPECT_EQ(view.notice(), QString("Install the matching Yarrow Rozo version to edit disks."));
    EXPECT_EQ(noticeChanges, 1);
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
    EXPECT_FALSE(fixture.companion.isRegistered(&fixture.session));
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

    fixture.companion.attachWindow(&window, &fixture.session);

    auto editorDocument = bridge->editorDocument(&fixture.session);
    ASSERT_TRUE(editorDocument);
    EXPECT_EQ(editorDocument->currentHost(), &fixture.document.serialDriver().host());
    EXPECT_TRUE(bridge->window(*editorDocument));
    fixture.companion.unregisterDocument(&fixture.session);
    EXPECT_FALSE(bridge->editorDocument(&fixture.session));
}

} // namespace
