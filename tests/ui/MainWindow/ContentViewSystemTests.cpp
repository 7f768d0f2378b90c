/*
 * Checks the main window's view around its devices menu, clickable-areas switch, companion
 * integration and page badges. The view tests build a MainWindowFixture, store any setting they
 * depend on before makeView so the view starts from it, then click widgets found by identifier and
 * compare the view's state. RecordingCompanion takes the companion's place, answering from plain
 * fields and noting the calls it receives, while choose picks an item from whichever devices menu
 * is on show. The target and menu tables are checked without a view.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "MainWindowTestSupport.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/WindowLifecycleAccessor.h"
#include "ui/MainWindow/DevicesMenu.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/PageBadge.h"

namespace {

// A companion integration that records what the root view asks of it.
class RecordingCompanion final : public MainWindowCompanion {
  public:
    bool available = false;
    // A plain field, so a test that sets it has to emit noticeChanged itself before the view can
    // react.
    std::optional<QString> noticeText;
    std::optional<QString> status;
    // Showing the view registers and hiding it unregisters, so the two counters differ by one
    // while the view is on show.
    int registrations = 0;
    int unregistrations = 0;
    int connectionChanges = 0;
    // The window passed to the latest attachWindow call, not owned. A test may set it to null to
    // prove that a later call attaches again.
    QWidget* window = nullptr;
    // Drives in call order, so comparing the whole vector catches a repeated call as well as a
    // missing one.
    std::vector<int> libraryDrives;

    bool editorAvailable() const override { return available; }
    std::optional<QString> notice() const override { return noticeText; }
    // The text is reset before the signal goes out, so a directly connected slot that asks for
    // notice() again finds none. Emitting first would hand it the notice just dismissed.
    void clearNotice() override {
        noticeText.reset();
        emit noticeChanged();
    }
    std::optional<QString> statusMessage() const override { return status; }
    // Same order as clearNotice: a slot that reads statusMessage() on the signal must already find
    // it empty for the banner to hide.
    void clearStatusMessage() override {
        status.reset();
        emit statusMessageChanged();
    }
    void registerSession(TessarineSession&) override { ++registrations; }
    void unregisterSession(TessarineSession&) override { ++unregistrations; }
    void attachWindow(QWidget& w, TessarineSession&) override { window = &w; }
    void connectionChanged() override { ++connectionChanges; }
    void showLibrary(TessarineSession&, int drive) override { libraryDrives.push_back(drive); }
    void locateYarrowRozo() override {}
    void edit(int, TessarineSession&) override {}
};

// Looks for the devices button inside the named widget, because the presentation bar and the scene
// controls both have one under the same identifier and a search from the whole view could return
// the wrong one. The title must match exactly, including the "…" character. A failed ASSERT leaves
// only this helper, so the calling test carries on with its next line.
void choose(MainWindowFixture& f, const QString& barOrScene, const QString& title) {
    QWidget* place = f.view->findChild<QWidget*>(barOrScene);
    ASSERT_NE(place, nullptr) << barOrScene.toStdString();
    auto* button = place->findChild<QToolButton*>(mainWindowId::systemDevices);
    ASSERT_NE(button, nullptr);
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == title) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
}

} // namespace

TEST(SystemTarget, TitlesSymbolsAndIds) {
    // One target with the texts it must give. A drive's number goes into both its title and its
    // id, so forDrive(3) yields "Tessarine TS3" and "drive(3)", while its symbol is the same for
    // both drives listed.
    struct Case {
        TessarineSystemTarget target;
        const char* title;
        const char* symbol;
        const char* id;
    };
    const Case cases[] = {
        {TessarineSystemTarget::forDrive(0), "Tessarine TS0", "externaldrive", "drive(0)"},
        {TessarineSystemTarget::forDrive(3), "Tessarine TS3", "externaldrive", "drive(3)"},
        {TessarineSystemTarget::printer(), "Printer", "printer", "printer"},
        {TessarineSystemTarget::midi(), "MIDI Keyboard", "pianokeys", "midi"},
        {TessarineSystemTarget::library(), "Software Library", "books.vertical", "library"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.target.title(), c.title);
        EXPECT_EQ(c.target.symbol(), c.symbol);
        EXPECT_EQ(c.target.id(), c.id);
    }
    // Drives share a symbol, so equality has to take in the number: 1 and 2 differ, while two
    // targets made separately for 2 match.
    EXPECT_NE(TessarineSystemTarget::forDrive(1), TessarineSystemTarget::forDrive(2));
    EXPECT_EQ(TessarineSystemTarget::forDrive(2), TessarineSystemTarget::forDrive(2));
}

TEST(DevicesMenu, ItemsInOrderWithTheirSymbolsAndDividers) {
    // A leading "|" stands for dividerBefore, so "|TS0…" expects the title "TS0…" with a divider
    // above it, and an entry without the bar expects none. The eleven items thus fall into groups
    // of one, seven and three.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Connection…", "cable.connector"},
        {"|TS0…", "externaldrive"},
        {"TS1…", "externaldrive"},
        {"TS2…", "externaldrive"},
        {"TS3…", "externaldrive"},
        {"Printer…", "printer"},
        {"MIDI…", "pianokeys"},
        {"Software Library…", "books.vertical"},
        {"|Virtual Windows…", "terminal"},
        {"Diagnostics…", "waveform.path.ecg"},
        {"Tessarine Help", "questionmark.circle"},
    };
    const auto items = DevicesMenuItems::all();
    // Stops the test on a mismatch, since the loop runs over items and indexes expected with the
    // same i; a longer items would read past the end.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ((items[i].dividerBefore ? "|" : "") + items[i].title, expected[i].first);
        EXPECT_EQ(items[i].symbol, expected[i].second);
    }
}

// The devices menu reaches the System presentation's device controls, the sheet, two pages and the
// help window; the open device is cleared whenever the Full presentation is chosen.
TEST(ContentView, DevicesMenuOpensDevicesSheetPagesAndHelp) {
    MainWindowFixture f;
    int helpShown = 0;
    f.defaults->setValue("tessarinePresentation", "full");
    f.makeView({}, [&](ContentView::Actions& actions) { actions.showHelp = [&] { ++helpShown; }; });
    // Kept for the later visibility check: the button in the bar is hidden, not looked up again,
    // once the System presentation takes over.
    auto* inBar =
        f.find<QWidget>(mainWindowId::presentationBar)->findChild<QToolButton*>(mainWindowId::systemDevices);
    ASSERT_NE(inBar, nullptr);
    EXPECT_TRUE(inBar->isVisibleTo(f.view.get()));
    saveScreenshot(*f.view, "main-full-devices-menu");

    choose(f, mainWindowId::presentationBar, "TS3…");
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::system);
    EXPECT_EQ(f.view->systemTarget(), TessarineSystemTarget::forDrive(3));
    EXPECT_FALSE(inBar->isVisibleTo(f.view.get())); // the menu moves into the scene's controls

    // The presentation is now System, so the choices come from the scene's controls until
    // something brings the Full presentation back.
    choose(f, mainWindowId::systemSceneControls, "Printer…");
    EXPECT_EQ(f.view->systemTarget(), TessarineSystemTarget::printer());
    // Leaving for Full drops the printer target, and coming back does not restore it: System opens
    // with no device.
    f.find<QPushButton>(mainWindowId::presentationFull)->click();
    EXPECT_EQ(f.view->systemTarget(), std::nullopt);
    f.find<QPushButton>(mainWindowId::presentationSystem)->click();
    EXPECT_EQ(f.view->systemTarget(), std::nullopt);

    // MIDI sets a target first, so the empty target after Diagnostics shows that opening a page
    // clears it too, not just the Full button.
    choose(f, mainWindowId::systemSceneControls, "MIDI…");
    choose(f, mainWindowId::systemSceneControls, "Diagnostics…");
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::full);
    EXPECT_EQ(f.view->page(), TessarinePage::diagnostics);
    EXPECT_EQ(f.view->systemTarget(), std::nullopt);
    choose(f, mainWindowId::presentationBar, "Virtual Windows…");
    EXPECT_EQ(f.view->page(), TessarinePage::terminal);

    // Without a matching companion the library's controls explain what is missing.
    choose(f, mainWindowId::presentationBar, "Software Library…");
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::system);
    EXPECT_EQ(f.view->systemTarget(), TessarineSystemTarget::library());

    choose(f, mainWindowId::systemSceneControls, "Tessarine Help");
    EXPECT_EQ(helpShown, 1);
    choose(f, mainWindowId::systemSceneControls, "Connection…");
    EXPECT_TRUE(f.view->isConnectionSheetOpen());
}

TEST(ContentView, ClickableAreasSwitchFollowsTheStoredSetting) {
    MainWindowFixture f;
    f.makeView();
    auto* box = f.find<QCheckBox>(mainWindowId::showClickableAreas);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisibleTo(f.view.get()));
    // Without a pictured scene the System presentation says the artwork is missing.
    auto* unavailable = f.find<QWidget>(mainWindowId::systemArtworkUnavailable);
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisibleTo(f.view.get()));
    EXPECT_FALSE(box->isChecked());
    // Collects each announced value in order, so an extra signal, such as one echoed back when the
    // stored setting changes, would lengthen the list and fail the comparison below.
    std::vector<bool> announced;
    QObject::connect(f.view.get(), &ContentView::showClickableAreasChanged,
                     [&](bool show) { announced.push_back(show); });
    box->click();
    EXPECT_TRUE(f.defaults->tessarineShowClickableAreas());
    EXPECT_TRUE(f.view->showsClickableAreas());
    // Written to the settings without touching the view. The box is checked right afterwards with
    // no settling, so the change has to reach it within this call.
    f.defaults->setTessarineShowClickableAreas(false); // another window turns it off
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
    saveScreenshot(*f.view, "main-system-scene-controls");
}

TEST(ContentView, CompanionRegistrationStatusBannerNoticeAndLibrary) {
    MainWindowFixture f;
    RecordingCompanion companion;
    // Set before the view is built and without a signal, so the banner must read the status on its
    // own at the start. The tags in the text would vanish if the label rendered rich text.
    companion.status = QStringLiteral("Copy inserted in TS1. <b>Reset</b> the guest.");
    f.makeView({}, [&](ContentView::Actions& actions) { actions.companion = &companion; });
    EXPECT_EQ(companion.registrations, 1);
    EXPECT_EQ(companion.window, f.view->window());
    EXPECT_EQ(companion.connectionChanges, 1);
    // The window reaches the companion through the view's zero-size lifecycle accessor.
    auto* accessor = f.find<WindowLifecycleAccessor>(mainWindowId::windowLifecycle);
    ASSERT_NE(accessor, nullptr);
    EXPECT_EQ(accessor->size(), QSize(0, 0));
    EXPECT_EQ(accessor->attachedWindow(), f.view->window());
    // Cleared so that the next comparison can pass only if the accessor attaches the window anew.
    companion.window = nullptr;
    accessor->reportCurrentWindow();
    EXPECT_EQ(companion.window, f.view->window());
    // One hide and one show add one unregistration and one registration, taking the totals to 1
    // and 2.
    f.view->hide();
    f.view->show();
    EXPECT_EQ(companion.unregistrations, 1);
    EXPECT_EQ(companion.registrations, 2);

    // The status message is plain text until dismissed.
    auto* status = f.find<QLabel>(mainWindowId::companionStatus);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(f.find<QWidget>(mainWindowId::companionStatusBanner)->isVisibleTo(f.view.get()));
    EXPECT_EQ(status->text(), *companion.status);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    saveScreenshot(*f.view, "main-system-companion-status");
    // The click has to go through clearStatusMessage, which empties the status and emits the
    // signal that hides the banner.
    f.find<QToolButton>(mainWindowId::dismissCompanionStatus)->click();
    EXPECT_EQ(companion.status, std::nullopt);
    EXPECT_FALSE(f.find<QWidget>(mainWindowId::companionStatusBanner)->isVisibleTo(f.view.get()));

    // A notice is an alert titled "Tessarine" with the notice as its message; its answer clears it.
    f.context->alertAnswers = {0};
    companion.noticeText = QStringLiteral("Install the matching Yarrow Rozo version to edit disks.");
    emit companion.noticeChanged();
    ASSERT_EQ(f.context->alerts.size(), 1);
    const platform::Alert& alert = f.context->alerts.front();
    EXPECT_EQ(alert.title, "Tessarine");
    EXPECT_EQ(alert.message, "Install the matching Yarrow Rozo version to edit disks.");
    EXPECT_EQ(alert.shownButtons(), QStringList{"OK"});
    EXPECT_EQ(alert.identifier, mainWindowId::companionNotice);
    EXPECT_EQ(companion.noticeText, std::nullopt);

    // With a matching companion the library opens there, for drive 0, and the view stays as it was.
    companion.available = true;
    f.view->openLibrary();
    EXPECT_EQ(companion.libraryDrives, std::vector<int>{0});
    EXPECT_EQ(f.view->systemTarget(), std::nullopt);

    // Destroys the view while companion still exists, which the final unregistration needs. Left
    // to the end of the scope, companion would go first, being declared after f.
    f.view.reset();
    EXPECT_EQ(companion.unregistrations, 2);
}

TEST(ContentView, WithoutACompanionTheLibraryNoticeExplainsWhatToInstall) {
    MainWindowFixture f;
    // Used directly, without building a view: its calls leave a notice instead of opening
    // anything.
    AbsentCompanion companion;
    EXPECT_FALSE(companion.editorAvailable());
    companion.showLibrary(f.session, 0);
    EXPECT_EQ(companion.notice(),
              QStringLiteral("Install or locate the matching Yarrow Rozo app to use its disk library."));
    // Emptied between the two calls, so the second text can only come from edit.
    companion.clearNotice();
    EXPECT_EQ(companion.notice(), std::nullopt);
    companion.edit(1, f.session);
    EXPECT_EQ(companion.notice(), QStringLiteral("Install the matching Yarrow Rozo version to edit disks."));
}

TEST(ContentView, EveryPageShowsItsBadgeNamedForThePage) {
    MainWindowFixture f;
    f.defaults->setValue("tessarinePresentation", "full");
    f.makeView();
    for (TessarinePage page : TessarinePages::all) {
        EXPECT_FALSE(PageBadge::resourcePath(page).isEmpty()) << TessarinePages::badge(page).toStdString();
        f.view->showFull(page);
        // Looked up after showFull on each pass, so the label examined belongs to the page now on
        // show.
        auto* badge = f.find<QLabel>(mainWindowId::pageBadge);
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->isVisibleTo(f.view.get()));
        EXPECT_EQ(badge->accessibleName(), "Tessarine " + TessarinePages::title(page));
        // Within its frame at every text size.
        for (const double scale : {1.8, 1.0}) {
            // The large scale comes first and 1.0 last, which leaves the view at normal size for
            // the next page and for the spacing measured after the loop. Settling lets the layout
            // catch up before the badge is measured.
            setTextScale(f.view.get(), scale);
            f.settle();
            EXPECT_LE(badge->width(), 370) << scale;
            EXPECT_EQ(badge->height(), 36) << scale;
        }
    }
    // The tab row stands 12 below the connection bar's own 12 of padding, and 12 above the page.
    QWidget* bar = f.find<QWidget>(mainWindowId::connectionBar);
    QWidget* tabs = f.find<QWidget>(mainWindowId::pageTabs);
    ASSERT_TRUE(bar && tabs);
    // Both points are mapped into the view so that they can be subtracted whatever the widgets'
    // parents. The first is the top of the tabs, the second the bottom edge of the bar: a bar
    // ending at y 60 needs tabs starting at 84.
    EXPECT_EQ(tabs->mapTo(f.view.get(), QPoint(0, 0)).y() -
                  bar->mapTo(f.view.get(), QPoint(0, bar->height())).y(),
              24);
    saveScreenshot(*f.view, "main-full-diagnostics-badge");
}
