/*
 * Tests the System view from its calculations up to its clicks. The geometry, the texts and
 * outlines of the scene and the artwork manifest are checked on plain values; the other tests show
 * a real TessarineSystemView through SystemFixture. Those that change the host call turn() before
 * they read the view, so that it has caught up. Clicks on hotspots and setTarget() both work on
 * the view's target, and the popover is expected to follow that target, except where a drive has
 * no bay to open at.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "PanelTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/SystemView/SystemArtworkManifest.h"
#include "ui/SystemView/SystemHotspot.h"
#include "ui/SystemView/SystemPictures.h"
#include "ui/SystemView/SystemSceneGeometry.h"
#include "ui/SystemView/SystemScenePresenter.h"
#include "ui/SystemView/TessarineSystemView.h"

namespace {

// Reads the manifest from the application's Qt resources. A failed open is reported but does not
// end the test, since a function that returns a value cannot use ASSERT; the caller then gets
// empty bytes.
QByteArray bundledManifest() {
    QFile file(":/tessarine/system/SystemArtwork.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Accepts each picture name, so that a manifest decoded with it can be refused only for its
// structure.
bool anyPicture(const QString&) {
    return true;
}

// The view is declared last and so destroyed first, while the context, the defaults and the call
// list it works with still exist.
struct SystemFixture : PanelFixture {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeViewContext context{defaults};
    QStringList calls;
    std::unique_ptr<TessarineSystemView> view;

    // The manifest has two kinds of absence: a null pointer lets the view use its own artwork,
    // while a pointer to an empty optional stands for artwork that could not be loaded.
    explicit SystemFixture(const std::optional<SystemArtworkManifest>* manifest = nullptr,
                           MainWindowCompanion* companion = nullptr) {
        TessarineSystemView::Actions actions;
        // The actions only record their names, so a test can check which ones ran and in what
        // order.
        actions.openConnection = [this] { calls << "connection"; };
        actions.openHelp = [this] { calls << "help"; };
        actions.openLibrary = [this] { calls << "library"; };
        auto* controls = new QWidget;
        controls->setObjectName(mainWindowId::systemSceneControls);
        // The base class is named because the member called context hides its function of the same
        // name.
        view = std::make_unique<TessarineSystemView>(PanelFixture::context(context), companion, actions,
                                                     controls, manifest);
        viewTest::present(view.get(), QSize(1024, 524));
    }
    // Takes the part of the object name after "system-", for example "drive-2" or "midi".
    SystemHotspot* area(const char* id) {
        return viewTest::find<SystemHotspot>(view.get(), QString("system-") + id);
    }
};

} // namespace

TEST(SystemSceneGeometry, ScaleOffsetAndAreas) {
    struct Case {
        QSizeF area;
        double scale;
        QPointF offset;
    };
    // The numbers fit a canvas of 1600 by 760 with 12 points kept free at each side. For 1000 by
    // 500 the scale is (1000 - 24) / 1600 = 0.61, and the height left over is halved: (500 - 760 ×
    // 0.61) / 2 = 18.2. A width of 23 is less than the margins, so the scale stops at 0 instead of
    // turning negative, and the offset is the middle of the area.
    for (const Case& c : {Case{{1624, 776}, 1, {12, 8}}, Case{{824, 776}, 0.5, {12, 198}},
                          Case{{1000, 500}, 0.61, {12, 18.2}}, Case{{23, 400}, 0, {11.5, 200}}}) {
        const auto g = SystemSceneGeometry::fitting(c.area);
        EXPECT_NEAR(g.scale, c.scale, 1e-9) << c.area.width();
        EXPECT_NEAR(g.offset.x(), c.offset.x(), 1e-9);
        EXPECT_NEAR(g.offset.y(), c.offset.y(), 1e-9);
    }
    const auto g = SystemSceneGeometry::fitting({1000, 500});
    struct Spot {
        QRectF canvas;
        QPointF centre;
        QSizeF size;
    };
    // point() gives the centre of the mapped rectangle. For help that is 716 + 98 / 2 = 765 across
    // and 650 + 84.525 / 2 = 692.2625 down, each then scaled by 0.61 and moved by the offset.
    for (const Spot& s : {Spot{SystemSceneGeometry::help(),
                               {12 + 765 * 0.61, 18.2 + 692.2625 * 0.61},
                               {98 * 0.61, 84.525 * 0.61}},
                          Spot{SystemSceneGeometry::midiHotspot(),
                               {12 + 765 * 0.61, 18.2 + 485.5 * 0.61},
                               {738 * 0.61, 245 * 0.61}},
                          Spot{SystemSceneGeometry::printer(),
                               {12 + 216 * 0.61, 18.2 + 428.585 * 0.61},
                               {320 * 0.61, 187.17 * 0.61}}}) {
        EXPECT_NEAR(g.point(s.canvas).x(), s.centre.x(), 1e-9);
        EXPECT_NEAR(g.point(s.canvas).y(), s.centre.y(), 1e-9);
        EXPECT_NEAR(g.map(s.canvas).width(), s.size.width(), 1e-9);
        EXPECT_NEAR(g.map(s.canvas).height(), s.size.height(), 1e-9);
    }
    EXPECT_EQ(SystemSceneGeometry::help(), QRectF(716, 650, 98, 84.525));
    EXPECT_EQ(SystemSceneGeometry::midiHotspot(), QRectF(396, 363, 738, 245));
    // With a width of 223 the tower's own units count double: 30 by 40 becomes 60 by 80. The
    // position is doubled too and added to the tower's corner, 1141 + 20 = 1161 and 209 + 40 =
    // 249.
    EXPECT_EQ(SystemSceneGeometry::towerRect({10, 20, 30, 40}, 223), QRectF(1161, 249, 60, 80));
}

TEST(SystemScenePresenter, BayStatesDescriptionsAndPrinter) {
    // Drive 2 comes twice: its bay shows the first record of its number.
    const std::vector<SessionDrive> drives{{2, "/disks/games.dsk", false, {}},
                                           {1, "/disks/os9.dsk", true, {}},
                                           {2, "/disks/other.dsk", true, {}}};
    // Drive 0 is active but has no disk: a bay without a drive record is empty whatever its
    // activity says.
    const std::vector<TessarineDriveActivity> activities{
        {0, true, false}, {2, false, false}, {3, true, true}};
    EXPECT_EQ(systemScene::driveState(0, drives, activities), "empty");
    EXPECT_EQ(systemScene::driveDescription(0, drives, activities), "No disk inserted");
    EXPECT_EQ(systemScene::driveState(2, drives, activities), "loaded");
    EXPECT_EQ(systemScene::driveDescription(2, drives, activities),
              QString::fromUtf8("games.dsk \u00b7 loaded"));
    EXPECT_EQ(systemScene::driveState(2, drives, {{2, true, false}}), "read");
    // When a drive reads and writes at once, the write is shown.
    EXPECT_EQ(systemScene::driveState(2, drives, {{2, true, true}}), "write");
    // A disk without an activity record counts as idle. The state of drive 1 is plain "loaded",
    // and only its description tells that guest access is suspended.
    EXPECT_EQ(systemScene::driveState(1, drives, {}), "loaded");
    EXPECT_EQ(systemScene::driveDescription(1, drives, activities),
              QString::fromUtf8("os9.dsk \u00b7 Editing; guest disk access suspended"));
    EXPECT_EQ(systemScene::printerPicture(0), "SystemPrinter");
    EXPECT_EQ(systemScene::printerPicture(1), "SystemPrinterPrinted");

    // Either of the first two arguments gives the solid blue outline, and it takes precedence over
    // the dashed one that the third asks for.
    EXPECT_EQ(systemScene::outline(true, false, false),
              (systemScene::Outline{TessarinePalette::blue(), 2, false}));
    EXPECT_EQ(systemScene::outline(false, true, true),
              (systemScene::Outline{TessarinePalette::blue(), 2, false}));
    const auto dashed = systemScene::outline(false, false, true);
    EXPECT_TRUE(dashed.dashed);
    EXPECT_EQ(dashed.width, 1);
    // QColor rounds the alpha it stores, so it is compared with a tolerance.
    EXPECT_NEAR(dashed.colour.alphaF(), 0.7, 0.01);
    // No outline is expressed as a fully transparent colour, which is what the view tests look for
    // as well.
    EXPECT_EQ(systemScene::outline(false, false, false).colour.alpha(), 0);
}

TEST(SystemArtworkManifest, BundledManifestHasEveryPictureAndBrokenOnesAreRefused) {
    // The decoder asks the given function about picture names, so this checks the bundled manifest
    // against the pictures that are really there.
    const auto manifest = SystemArtworkManifest::decode(bundledManifest(), SystemPictures::hasPicture);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->bays.size(), 4u);
    for (const QString& name : manifest->pictureNames() +
                                   QStringList{"SystemSoftwareLibrary", "SystemMIDIKeyboard", "SystemPrinter",
                                               "SystemPrinterPrinted", "SystemSerialCable", "SystemHelp"}) {
        EXPECT_TRUE(SystemPictures::hasPicture(name)) << name.toStdString();
    }
    // The pictures have the aspect ratios of the canvas rectangles they fill.
    struct Aspect {
        const char* name;
        QRectF rect;
    };
    // A picture fills its whole rectangle, so a different aspect ratio would show it stretched.
    for (const Aspect& a : {Aspect{"SystemSoftwareLibrary", SystemSceneGeometry::softwareLibrary()},
                            Aspect{"SystemMIDIKeyboard", SystemSceneGeometry::keyboardTarget()},
                            Aspect{"SystemPrinter", SystemSceneGeometry::printer()},
                            Aspect{"SystemTower", SystemSceneGeometry::tower()},
                            Aspect{"SystemSerialCable", SystemSceneGeometry::serialCable()},
                            Aspect{"SystemHelp", SystemSceneGeometry::help()}}) {
        const QSizeF natural = SystemPictures::naturalSize(a.name);
        EXPECT_NEAR(natural.width() / natural.height(), a.rect.width() / a.rect.height(), 0.01) << a.name;
    }

    // The smallest bay accepted here has only an "empty" picture. Its frame has five numbers, one
    // more than the four of the label frame, and is still accepted, whereas three are refused
    // below.
    const QByteArray bay = R"({"drive":0,"frame":[1,2,3,4,5],"labelFrame":[1,2,3,4],"assets":{"empty":"E"}})";
    EXPECT_TRUE(SystemArtworkManifest::decode(R"({"tower":{"asset":"T","size":[446],"bays":[)" + bay + "]}}",
                                              anyPicture));
    // Refused are a zero or absent size, a frame that is too short, a bay without an "empty"
    // picture even if it has another one, a tower without a picture, and text that is not JSON.
    for (
        const char* broken :
        {R"({"tower":{"asset":"T","size":[0],"bays":[]}})", R"({"tower":{"asset":"T","size":[],"bays":[]}})",
         R"({"tower":{"asset":"T","size":[446],"bays":[{"drive":0,"frame":[1,2,3],"labelFrame":[1,2,3,4],"assets":{"empty":"E"}}]}})",
         R"({"tower":{"asset":"T","size":[446],"bays":[{"drive":0,"frame":[1,2,3,4],"labelFrame":[1,2,3,4],"assets":{}}]}})",
         R"({"tower":{"asset":"T","size":[446],"bays":[{"drive":0,"frame":[1,2,3,4],"labelFrame":[1,2,3,4],"assets":{"read":"R"}}]}})",
         R"({"tower":{"size":[446],"bays":[]}})", "not json"}) {
        EXPECT_FALSE(SystemArtworkManifest::decode(broken, anyPicture)) << broken;
    }
    // One missing picture is enough to refuse a manifest that is otherwise whole.
    EXPECT_FALSE(SystemArtworkManifest::decode(bundledManifest(),
                                               [](const QString& n) { return n != "SystemBayRead"; }));
}

TEST(TessarineSystemView, UnavailableArtworkKeepsTheSceneControls) {
    // Passed by address, this empty optional is the "could not be loaded" case and not the
    // default.
    const std::optional<SystemArtworkManifest> none;
    SystemFixture f(&none);
    auto* unavailable = viewTest::find<QWidget>(f.view.get(), mainWindowId::systemArtworkUnavailable);
    EXPECT_FALSE(unavailable->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(f.view.get(), mainWindowId::systemSceneControls)->isVisible());
    // Without artwork the MIDI hotspot is not created at all, rather than just hidden.
    EXPECT_EQ(f.view->findChild<SystemHotspot*>("system-midi"), nullptr);
    viewTest::screenshot(f.view.get(), "system-unavailable");
}

TEST(TessarineSystemView, BaysFollowTheHostAndPopoversSwitch) {
    SystemFixture f;
    QTemporaryDir folder;
    const QString games = folder.filePath("games.dsk");
    QFile file(games);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024, '\0'));
    file.close();
    f.host().insertVirtualDisk(2, games.toStdString());
    // Lets the view take up the inserted disk before its bays are read.
    f.turn();
    EXPECT_EQ(f.area("drive-2")->accessibleDescription(), QString::fromUtf8("games.dsk \u00b7 loaded"));
    EXPECT_EQ(f.area("drive-0")->accessibleDescription(), "No disk inserted");
    EXPECT_EQ(f.area("drive-2")->accessibleName(), "Tessarine TS2");
    EXPECT_EQ(f.area("drive-2")->toolTip(), "Open Tessarine TS2 controls");

    QTest::mouseClick(f.area("midi"), Qt::LeftButton);
    ASSERT_TRUE(f.view->target().has_value());
    EXPECT_EQ(*f.view->target(), TessarineSystemTarget::midi());
    ASSERT_NE(f.view->popover(), nullptr);
    // Clicked while the MIDI popover is still open: the target moves straight to the printer
    // without being cleared first.
    QTest::mouseClick(f.area("printer"), Qt::LeftButton);
    EXPECT_EQ(*f.view->target(), TessarineSystemTarget::printer());
    ASSERT_NE(f.view->popover(), nullptr);
    EXPECT_NE(f.view->popover()->findChild<QWidget*>("tessarine-printer"), nullptr);
    viewTest::screenshot(f.view.get(), "system-printer-popover");
    // The Done button and, further down, the Escape key both close a popover by clearing the
    // target.
    QTest::mouseClick(viewTest::find<QPushButton>(f.view->popover(), "system-popover-done"), Qt::LeftButton);
    EXPECT_FALSE(f.view->target().has_value());

    QTest::mouseClick(f.area("drive-2"), Qt::LeftButton);
    ASSERT_NE(f.view->popover(), nullptr);
    EXPECT_NE(f.view->popover()->findChild<QWidget*>("tessarine-drive-2"), nullptr);
    QTest::keyClick(f.view->popover(), Qt::Key_Escape);
    EXPECT_FALSE(f.view->target().has_value());

    QTest::mouseClick(f.area("connection"), Qt::LeftButton);
    QTest::mouseClick(f.area("help"), Qt::LeftButton);
    QTest::mouseClick(f.area("library"), Qt::LeftButton);
    // Comparing the whole list also shows that the earlier clicks on MIDI, printer and drive ran
    // none of these actions.
    EXPECT_EQ(f.calls, QStringList({"connection", "help", "library"}));
    // Without a matching companion the root view opens the library's controls, which say what is missing.
    f.view->setTarget(TessarineSystemTarget::library());
    ASSERT_NE(f.view->popover(), nullptr);
    EXPECT_FALSE(viewTest::find<QWidget>(f.view->popover(), "system-library-open")->isEnabled());
    EXPECT_TRUE(viewTest::find<QWidget>(f.view->popover(), "system-library-locate")->isEnabled());
}

// Locate Yarrow Rozo… can find the companion while the library's controls are open: "Open Software
// Library…" follows at once.
TEST(TessarineSystemView, TheLibraryControlsFollowTheCompanionWhileOpen) {
    FakeCompanion companion;
    SystemFixture f(nullptr, &companion);
    f.view->setTarget(TessarineSystemTarget::library());
    ASSERT_NE(f.view->popover(), nullptr);
    auto* open = viewTest::find<QPushButton>(f.view->popover(), "system-library-open");
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isEnabled());
    // Changing the value alone announces nothing; the signal on the next line is what the open
    // popover reacts to.
    companion.available = true;
    emit companion.editorAvailableChanged();
    EXPECT_TRUE(open->isEnabled());
    open->click();
    // The click reaches the companion itself, exactly once.
    EXPECT_EQ(companion.libraries, 1);
    f.view.reset();
}

TEST(TessarineSystemView, ADriveWithoutABayOpensNoPopover) {
    // A manifest without bay 3: choosing "TS3…" sets the target, but no popover has a place to open.
    auto manifest = SystemArtworkManifest::decode(bundledManifest(), SystemPictures::hasPicture);
    // The last bay is the one for drive 3, so drives 0 to 2 keep theirs.
    manifest->bays.pop_back();
    const std::optional<SystemArtworkManifest> threeBays = manifest;
    SystemFixture g(&threeBays);
    g.view->setTarget(TessarineSystemTarget::forDrive(3));
    EXPECT_EQ(*g.view->target(), TessarineSystemTarget::forDrive(3));
    EXPECT_EQ(g.view->popover(), nullptr);
    EXPECT_EQ(g.view->findChild<SystemHotspot*>("system-drive-3"), nullptr);
    // A target without a popover does not block the next one: drive 2 still has its bay and opens
    // as usual.
    g.view->setTarget(TessarineSystemTarget::forDrive(2));
    EXPECT_NE(g.view->popover(), nullptr);
}

TEST(TessarineSystemView, OutlinesFollowHoverFocusAndTheSetting) {
    SystemFixture f;
    EXPECT_EQ(f.area("printer")->shownOutline().colour.alpha(), 0);
    QTest::mouseClick(f.area("printer"), Qt::LeftButton); // clicks work with no outline
    EXPECT_EQ(*f.view->target(), TessarineSystemTarget::printer());
    // Clears the target set by the click, so that hover and focus are tested without a chosen
    // area.
    f.view->setTarget(std::nullopt);

    // The event is sent straight to the hotspot, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(f.area("midi"), &enter);
    f.area("help")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.area("midi")->shownOutline(), (systemScene::Outline{TessarinePalette::blue(), 2, false}));
    // A widget gets the focus only while its window is active, which not every test platform
    // grants, so this check runs only when the focus arrived.
    if (f.area("help")->hasFocus()) {
        EXPECT_EQ(f.area("help")->shownOutline(), (systemScene::Outline{TessarinePalette::blue(), 2, false}));
    }
    // The open view follows the setting at once; no turn() is needed in between.
    f.defaults->setTessarineShowClickableAreas(true);
    EXPECT_TRUE(f.area("printer")->shownOutline().dashed);
    EXPECT_GT(f.area("printer")->shownOutline().colour.alpha(), 0);
    viewTest::screenshot(f.view.get(), "system-light-clickable-areas");
}

TEST(TessarineSystemView, PicturesAreCachedAcrossLampRepaints) {
    SystemFixture f;
    QTemporaryDir folder;
    const QString path = folder.filePath("work.dsk");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024, '\0'));
    file.close();
    // The disk and the print data are in place before the first rendering, so their pictures
    // belong to the starting count and not to the pulses.
    f.host().insertVirtualDisk(0, path.toStdString());
    f.host().writePrinterData(Bytes(12, 'x'));
    ASSERT_EQ(f.host().printerStatus().bytesReceived, 12);
    f.turn();
    QImage image(f.view->size(), QImage::Format_ARGB32);
    f.view->render(&image);
    // The starting count covers the idle scene, in which the bay is drawn as loaded but not yet as
    // reading.
    const int rendered = f.view->pictures().renderCount();
    // A drive pulse repaints the bay only from cached pictures once each state was drawn.
    for (int i = 0; i < 3; ++i) {
        f.host().markDriveActivity(0, true, false);
        ASSERT_TRUE(f.host().driveActivities()[0].isReading);
        f.turn();
        f.view->render(&image);
        // Moves the fixture's scheduler forward instead of waiting in real time. The assertions
        // before and after make sure that the lamp really went on and off, as otherwise the loop
        // would prove nothing.
        f.env.scheduler.advance(std::chrono::milliseconds(180)); // the lamp goes out
        ASSERT_FALSE(f.host().driveActivities()[0].isReading);
        f.turn();
        f.view->render(&image);
    }
    // The loop renders six times, but only the first pulse may need a new picture, that of the
    // reading bay. Later pulses have to find both states in the cache.
    EXPECT_LE(f.view->pictures().renderCount(), rendered + 1);

    viewTest::screenshot(f.view.get(), "system-light");
    QApplication::setPalette(darkPalette());
    f.view->update();
    viewTest::screenshot(f.view.get(), "system-dark");
    // The palette is shared by the whole application, so the light one is set again for the tests
    // that follow.
    QApplication::setPalette(lightPalette());
}
