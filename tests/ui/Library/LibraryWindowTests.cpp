#include "FakePrompts.h"
#include "InstallingFixture.h"
#include "ModelFixture.h"
#include "ViewTestSupport.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionFailure.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Library/Browser/SoftwareLibraryBrowser.h"
#include "ui/Library/LibraryViewState.h"
#include "ui/Library/LibraryWindow.h"
#include "ui/Library/SoftwareLibraryView.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace model_fixture;

namespace {

// A library window over a model that a scripted companion feeds, and its target drive.
struct WindowFixture {
    ModelFixture f;
    int drive = 0;
    std::unique_ptr<QWidget> window;

    // The view context the window gets: the test program's (failing on any question) unless set.
    const ViewContext* context = nullptr;

    explicit WindowFixture(bool withDiskSets = false) : f(withDiskSets) {}

    // The window makes its own model over the fixture's companion and inserters; the fixture's model
    // is that one from then on.
    void open() {
        LibraryWindowController::Opening opening{
            f.insertDiskSet, f.insertDisk, {[this] { return drive; }, [this](int value) { drive = value; }}};
        auto* made = new LibraryWindow(f.companion, std::move(opening), f.scheduler,
                                       context ? *context : viewTest::context());
        window.reset(made);
        f.model = &made->model();
        f.owned.reset();
        viewTest::present(window.get(), QSize(1060, 740));
    }
    void loadCatalog(std::optional<CompanionCatalogRevision> catalogRevision = revision(12)) {
        f.companion->answer = [catalogRevision](const CompanionLibraryRequest& request) {
            return request.operation == Operation::snapshot ? snapshotAnswer(catalogRevision)
                                                            : statusAnswer(catalogRevision);
        };
        runToEnd(f.model->load());
        f.finishFilterPass();
        settle();
    }
    // Browses all titles and shows one in the detail column.
    void show(const std::string& titleID) {
        f.model->browse(library::LibraryBrowseQuery::Scope::all, "");
        f.finishFilterPass();
        f.model->setSelection(titleID);
        settle();
    }
    template <typename T = QWidget> T* find(const QString& name) {
        return viewTest::find<T>(window.get(), name);
    }
    SoftwareLibraryView& view() { return *window->findChild<SoftwareLibraryView*>(); }
    // Lets the events through and draws the changes still waiting for their frame.
    void settle() {
        viewTest::settle();
        view().showPendingChanges();
        viewTest::settle();
    }
};

} // namespace

TEST(LibraryWindow, FrameHoldsTheSlotsAndShowsTheCatalogCounts) {
    WindowFixture w;
    w.open();
    EXPECT_EQ(w.window->windowTitle(), QString::fromUtf8("Software Library — Disk Images"));
    EXPECT_EQ(w.window->minimumSize(), QSize(820, 560));
    EXPECT_NE(w.window->findChild<SoftwareLibraryBrowser*>(), nullptr); // the browser fills its slot
    EXPECT_TRUE(w.find("library-detail-placeholder")->isVisible());
    EXPECT_EQ(w.find<QLabel>("library-catalog-count")->text(), QString());
    EXPECT_TRUE(w.find("library-companion-revision")->isHidden());

    w.loadCatalog(revision(12));
    EXPECT_EQ(w.find<QLabel>("library-companion-revision")->text(), "Revision 12");
    EXPECT_TRUE(w.find<QLabel>("library-catalog-count")->text().startsWith("Catalog: "));
    EXPECT_NE(w.find("library-type-Games"), nullptr);

    // Selecting a title puts the release detail into the detail slot.
    w.f.model->setSelection(w.f.model->rows().front().id());
    w.settle();
    EXPECT_NE(w.find("library-detail-title"), nullptr);
}

// A first Escape in the search field clears the search and keeps the window; the next one closes it.
TEST(LibraryWindow, EscapeClearsTheSearchThenClosesTheWindow) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    QApplication::setActiveWindow(w.window.get());
    auto* search = w.find<QLineEdit>("library-search");
    search->setFocus();
    QTest::keyClicks(search, "pin");
    w.settle();
    ASSERT_EQ(w.f.model->query().text, "pin");
    ASSERT_EQ(w.f.model->query().scope, library::LibraryBrowseQuery::Scope::search);
    QTest::keyClick(search, Qt::Key_Escape);
    w.settle();
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(w.f.model->query().text, "");
    EXPECT_EQ(w.f.model->query().scope, library::LibraryBrowseQuery::Scope::all);
    QTest::keyClick(search, Qt::Key_Escape);
    w.settle();
    EXPECT_FALSE(w.window->isVisible());
}

namespace {
// The visible widgets Tab reaches in the window, in the order it reaches them, from the drive picker.
std::vector<QWidget*> tabChain(QWidget* window) {
    std::vector<QWidget*> chain;
    QWidget* first = viewTest::find(window, "library-drive-picker");
    QWidget* widget = first;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(window) &&
            widget->isEnabled() && window->isAncestorOf(widget)) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != first && chain.size() < 2000);
    return chain;
}

// Which part of the window holds the widget, top left to bottom right.
int partOf(QWidget* widget, QWidget* window) {
    const char* parts[] = {"library-insert-target", "library-header", "library-sidebar", "library-browser",
                           "library-detail"};
    for (int part = 0; part < 5; ++part) {
        QWidget* holder = window->findChild<QWidget*>(parts[part]);
        if (holder && (holder == widget || holder->isAncestorOf(widget))) {
            return part;
        }
    }
    return 5; // the banners and the footer
}

// Tab goes through the parts in order, and within one part down its rows and along each row.
void expectReadingOrder(QWidget* window, const char* where) {
    const std::vector<QWidget*> chain = tabChain(window);
    ASSERT_GT(chain.size(), 10u) << where;
    std::set<int> parts;
    for (std::size_t index = 1; index < chain.size(); ++index) {
        QWidget* a = chain[index - 1];
        QWidget* b = chain[index];
        const int partA = partOf(a, window);
        const int partB = partOf(b, window);
        parts.insert(partB);
        ASSERT_LE(partA, partB) << where << ": " << a->objectName().toStdString() << " then "
                                << b->objectName().toStdString();
        if (partA != partB || a->isAncestorOf(b)) {
            continue;
        }
        const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
        const bool sameLine = rb.top() < ra.bottom() && ra.top() < rb.bottom();
        EXPECT_TRUE(sameLine ? rb.left() >= ra.left() : rb.top() >= ra.top())
            << where << ": " << a->objectName().toStdString() << " then " << b->objectName().toStdString();
    }
    for (int part : {1, 2, 3, 4}) {
        EXPECT_EQ(parts.count(part), 1u) << where << ": nothing of part " << part;
    }
}
} // namespace

// With the catalog's rows in the sidebar, the shelf and a release shown, Tab follows the window from
// the top left to the bottom right; so it does after switching to the table.
TEST(LibraryWindow, TabFollowsTheWindowFromTopLeftToBottomRight) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    w.show("archive.cafe");
    ASSERT_NE(w.find("library-detail-title"), nullptr);
    ASSERT_NE(w.find("library-type-Games"), nullptr);
    expectReadingOrder(w.window.get(), "shelf");
    w.f.model->setLayout("Table");
    w.settle();
    expectReadingOrder(w.window.get(), "table");
}

// Removing an installed release asks first: "Cancel" sends nothing; "Remove from Library" asks the
// companion to remove it, pinned to the catalog revision on screen.
TEST(LibraryWindow, TheRemovalAlertAsksBeforeTheCompanionRemoves) {
    FakeViewContext prompts;
    WindowFixture w;
    w.context = &prompts.context();
    w.open();
    w.f.companion->answer = [](const CompanionLibraryRequest& request) {
        if (request.operation == Operation::snapshot) {
            CompanionLibraryResponse answer = snapshotAnswer(revision(12));
            answer.snapshot->installations.push_back(installationOf("rel-cafe"));
            return answer;
        }
        return statusAnswer(revision(12));
    };
    runToEnd(w.f.model->load());
    w.show("archive.cafe");
    const auto removals = [&w] {
        return std::count_if(w.f.companion->requests.begin(), w.f.companion->requests.end(),
                             [](const CompanionLibraryRequest& request) {
                                 return request.operation == Operation::removeInstallation;
                             });
    };

    prompts->alertAnswers = {0}; // Cancel
    QTest::mouseClick(w.find<QPushButton>("library-remove-install"), Qt::LeftButton);
    w.settle();
    ASSERT_EQ(prompts->alerts.size(), 1);
    const platform::Alert& alert = prompts->alerts.first();
    EXPECT_EQ(alert.title, "Remove from Library?");
    EXPECT_EQ(alert.message, "Your original download and working files will stay on this computer, including "
                             "any saved games or changes. Installing again creates a new working copy.");
    EXPECT_EQ(alert.buttons, (QStringList{"Cancel", "Remove from Library"}));
    EXPECT_EQ(alert.escapeButton, 0);
    EXPECT_EQ(removals(), 0);

    prompts->alertAnswers = {1}; // Remove from Library
    QTest::mouseClick(w.find<QPushButton>("library-remove-install"), Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(spinUntil([&] { return removals() == 1; }));
    const auto removal = std::find_if(w.f.companion->requests.begin(), w.f.companion->requests.end(),
                                      [](const CompanionLibraryRequest& request) {
                                          return request.operation == Operation::removeInstallation;
                                      });
    EXPECT_EQ(removal->releaseID, "rel-cafe");
    EXPECT_EQ(removal->expectedRevisionToken, revision(12).token);
    EXPECT_EQ(prompts->alerts.size(), 2);
}

// A catalog refresh that fails puts its reason in the notice row under the columns; the next one that
// succeeds takes it away.
TEST(LibraryWindow, AFailingCatalogRefreshSetsTheNotice) {
    WindowFixture w;
    w.open();
    w.loadCatalog(revision(12));
    QLabel* notice = w.find<QLabel>("library-catalog-notice");
    EXPECT_FALSE(notice->isVisibleTo(w.window.get()));
    w.f.companion->answer = [](const CompanionLibraryRequest&) -> CompanionLibraryResponse {
        throw CompanionLibraryFailure("Yarrow Rozo is not answering.");
    };
    runToEnd(w.f.model->refreshCompanionCatalog());
    w.settle();
    EXPECT_TRUE(notice->isVisibleTo(w.window.get()));
    EXPECT_EQ(notice->text(), "Yarrow Rozo is not answering.");
    EXPECT_EQ(w.find<QLabel>("library-companion-revision")->text(), "Revision 12"); // the catalog stays
    w.f.companion->answer = [](const CompanionLibraryRequest&) { return statusAnswer(revision(12)); };
    runToEnd(w.f.model->refreshCompanionCatalog());
    w.settle();
    EXPECT_FALSE(notice->isVisibleTo(w.window.get()));
}

// The drive picker shows TS0 to TS3 and writes the number of the one shown; a stored drive shows as
// its name.
TEST(LibraryWindow, TheDrivePickerWritesTheDriveItShows) {
    WindowFixture w;
    w.drive = 2;
    w.open();
    w.loadCatalog();
    auto* picker = w.find<QComboBox>("library-drive-picker");
    EXPECT_EQ(picker->currentText(), "TS2");
    picker->setFocus();
    for (const auto& [key, shown, drive] :
         {std::tuple{Qt::Key_Down, "TS3", 3}, std::tuple{Qt::Key_Up, "TS2", 2},
          std::tuple{Qt::Key_Up, "TS1", 1}, std::tuple{Qt::Key_Up, "TS0", 0}}) {
        QTest::keyClick(picker, key);
        w.settle();
        EXPECT_EQ(picker->currentText(), shown);
        EXPECT_EQ(w.drive, drive) << shown;
    }
}

// At the largest text size the release detail keeps to its column: its texts wrap to the column's
// width, buttons that do not fit beside each other stand on lines of their own, and the column
// scrolls only vertically.
TEST(LibraryWindow, TheReleaseDetailFitsItsColumnAtTheLargestTextSize) {
    WindowFixture w(true);
    w.open();
    w.loadCatalog();
    setApplicationTextScale(1.8);
    for (const char* title : {"archive.cafe", "archive.pinball", "yarrowplus.star-hopper"}) {
        w.show(title);
        ASSERT_NE(w.find("library-detail-title"), nullptr) << title;
        QWidget* pane = w.find("library-detail");
        EXPECT_LE(pane->mapTo(w.window.get(), QPoint(pane->width(), 0)).x(), w.window->width()) << title;
        auto* scroll = w.find<QScrollArea>("library-detail-scroll");
        QWidget* column = scroll->widget();
        const int width = scroll->viewport()->width();
        EXPECT_LE(column->width(), width) << title;
        int shown = 0;
        for (QWidget* widget : column->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(column) || widget->width() <= 0) {
                continue;
            }
            ++shown;
            // A wrapping text is as tall as its lines at its width: nothing of it is cut.
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << title << ": " << label->text().left(30).toStdString();
            }
            const int right = widget->mapTo(column, QPoint(widget->width(), 0)).x();
            EXPECT_LE(right, width) << title << ": " << widget->metaObject()->className() << " "
                                    << widget->objectName().toStdString();
        }
        EXPECT_GT(shown, 10) << title;
        viewTest::screenshot(column, QStringLiteral("library-detail-column-text-1.8-") + title);
        EXPECT_GT(column->height(), scroll->viewport()->height()) << title << ": the column scrolls";
    }
    viewTest::screenshot(w.window.get(), "library-detail-text-1.8");
    setApplicationTextScale(1.0);
}

TEST(LibraryWindow, TheFilteringIndicatorGoesOutAfterALoadThatFailed) {
    WindowFixture w;
    w.open();
    w.f.companion->answer = [](const CompanionLibraryRequest&) -> CompanionLibraryResponse {
        CompanionLibraryResponse refused = statusAnswer(revision(1));
        refused.errorMessage = "The library is being rebuilt.";
        return refused;
    };
    runToEnd(w.f.model->load());
    ASSERT_TRUE(w.f.finishFilterPass());
    w.settle();
    EXPECT_EQ(w.f.model->error(), "The library is being rebuilt.");
    EXPECT_TRUE(w.find("library-filtering")->isHidden());
}

TEST(LibraryWindow, DriveBarFollowsTheSelectedRelease) {
    WindowFixture w(true);
    w.open();
    w.loadCatalog();
    auto* picker = w.find<QComboBox>("library-drive-picker");
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(0), "TS0");
    EXPECT_EQ(picker->itemText(3), "TS3");
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    EXPECT_EQ(w.drive, 2);
    QWidget* bar = w.find("library-insert-target");
    const int barHeight = bar->height();
    const int splitTop = w.find("library-split")->mapTo(w.window.get(), QPoint(0, 0)).y();

    // The project-owned title inserts its two disks as a set: the note replaces the picker, in a strip
    // of the same height, so nothing below it moves.
    w.f.model->setSelection("yarrowplus.star-hopper");
    w.settle();
    EXPECT_TRUE(w.find("library-drive-choice")->isHidden());
    EXPECT_EQ(w.find<SymbolLabel>("library-disk-set-note")->text(),
              QString::fromUtf8("Disk set uses TS0–TS1"));
    EXPECT_EQ(bar->height(), barHeight);
    EXPECT_EQ(w.find("library-split")->mapTo(w.window.get(), QPoint(0, 0)).y(), splitTop);
    // Back on a single disk the picker shows the drive chosen before.
    w.f.model->setSelection("archive.cafe");
    w.settle();
    EXPECT_FALSE(w.find("library-drive-choice")->isHidden());
    EXPECT_EQ(picker->currentText(), "TS2");
    EXPECT_EQ(bar->height(), barHeight);
}

TEST(LibraryWindow, SearchAndSidebar) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    using Scope = library::LibraryBrowseQuery::Scope;
    auto* field = w.find<QLineEdit>("library-search");
    auto* clear = w.find<QToolButton>("library-search-clear");
    EXPECT_TRUE(clear->isHidden());

    // Spaces are kept without changing scope.
    QTest::keyClicks(field, "  ");
    w.settle();
    EXPECT_EQ(w.f.model->query().text, "  ");
    EXPECT_EQ(w.f.model->query().scope, Scope::started);
    EXPECT_FALSE(clear->isHidden());

    // Typing from another scope enters search with filters cleared.
    w.find<QPushButton>("library-type-Games")->click();
    library::LibraryBrowseQuery query = w.f.model->query();
    query.system = "coco3";
    w.f.model->setQuery(query);
    field->clear();
    w.f.model->setSearchText("");
    QTest::keyClicks(field, "caf");
    w.settle();
    EXPECT_EQ(w.f.model->query().scope, Scope::search);
    EXPECT_TRUE(w.f.model->query().softwareType.empty());
    EXPECT_TRUE(w.f.model->query().system.empty());
    EXPECT_EQ(field->text(), "caf");
    for (const char* row : {"library-scope-all", "library-scope-getting-started"}) {
        EXPECT_EQ(w.find<QPushButton>(row)->font().weight(), QFont::Normal) << row;
    }

    // Clearing returns to All, highlighted.
    clear->click();
    w.settle();
    EXPECT_EQ(w.f.model->query().scope, Scope::all);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(w.find<QPushButton>("library-scope-all")->font().weight(), QFont::DemiBold);
}

TEST(LibraryWindow, AnyHardwareClearsHardwareAndItsUse) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    w.view().viewState().setShowAdvancedFilters(true);
    w.view().viewState().openFilters(nullptr);
    w.settle();
    auto* hardware = w.find<QComboBox>("library-filter-hardware");
    auto* use = w.find<QComboBox>("library-filter-hardware-use");
    EXPECT_TRUE(use->isHidden());
    hardware->setCurrentIndex(3);
    emit hardware->activated(3);
    w.settle();
    EXPECT_EQ(w.f.model->query().hardware, "joystick");
    EXPECT_FALSE(use->isHidden());
    use->setCurrentIndex(1);
    emit use->activated(1);
    EXPECT_EQ(w.f.model->query().hardwareUse, "required");

    hardware->setCurrentIndex(0);
    emit hardware->activated(0);
    w.settle();
    EXPECT_TRUE(w.f.model->query().hardware.empty());
    EXPECT_TRUE(w.f.model->query().hardwareUse.empty());
    EXPECT_TRUE(use->isHidden());
    EXPECT_EQ(w.window->findChild<QWidget*>("library-filters")->height(), 460);
}

// A live switch both ways, and the largest text size, with a release shown: every text stays readable,
// every icon visible, and the window's texts take the size.
TEST(LibraryWindow, FollowsALiveAppearanceSwitchAndTheTextSize) {
    QApplication::setPalette(lightPalette());
    WindowFixture w;
    w.open();
    w.loadCatalog();
    w.show("archive.cafe");
    ASSERT_NE(w.find("library-detail-title"), nullptr);
    for (const bool dark : {true, false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        w.settle();
        viewTest::expectReadable(w.window.get(),
                                 dark ? "after switching to dark" : "after switching to light");
        viewTest::screenshot(w.window.get(), QStringLiteral("library-live-") + (dark ? "dark" : "light"));
    }
    setApplicationTextScale(1.8);
    // The text-size check runs over the frame, sidebar and browser; the release detail is held to its
    // column at 1.8 by its own test, and read here for contrast.
    w.f.model->setSelection(std::nullopt);
    w.settle();
    EXPECT_GT(viewTest::expectTextsAtScale(w.window.get(), 1.8, "at 1.8"), 10);
    w.show("archive.cafe");
    QApplication::setPalette(lightPalette());
    w.settle();
    QApplication::setPalette(darkPalette());
    w.settle();
    viewTest::expectReadable(w.window.get(), "at 1.8 after switching to dark");
    viewTest::screenshot(w.window.get(), "library-live-dark-text-1.8");
    QApplication::setPalette(lightPalette());
    w.settle();
    viewTest::expectReadable(w.window.get(), "at 1.8 after switching to light");
    viewTest::screenshot(w.window.get(), "library-live-light-text-1.8");
    setApplicationTextScale(1.0);
    QApplication::setPalette(lightPalette());
}

TEST(LibraryWindow, Screenshots) {
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString suffix = dark ? "-dark" : "-light";
        {
            WindowFixture w;
            w.open();
            viewTest::screenshot(w.window.get(), "library-loading" + suffix);
            viewTest::expectDrawn(w.window.get());
            w.loadCatalog();
            w.show("archive.cafe");
            viewTest::screenshot(w.window.get(), "library-catalog" + suffix);
            viewTest::expectDrawn(
                w.window.get(), {QStringLiteral("library-detail"), QStringLiteral("library-catalog-count")});
            w.f.model->setSelection(w.f.model->rows().front().id());
            w.settle();
            viewTest::screenshot(w.window.get(), "library-release-detail" + suffix);
        }
        {
            WindowFixture w;
            w.open();
            w.f.companion->answer = [](const CompanionLibraryRequest&) -> CompanionLibraryResponse {
                throw CompanionTransport::Failure(CompanionTransport::FailureKind::unavailable);
            };
            runToEnd(w.f.model->load());
            w.settle();
            viewTest::screenshot(w.window.get(), "library-error" + suffix);
            viewTest::expectDrawn(w.window.get());
        }
    }
    QApplication::setPalette(lightPalette());
}

// Every software type row shows its category's symbol (the artwork tile's table), not one symbol for all.
TEST(LibraryWindow, SoftwareTypeRowsShowTheirCategorySymbols) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    const std::map<QString, QString> expected{
        {"Games", "gamecontroller"},      {"Music", "music.note"},
        {"Blank Media", "document"},      {"Operating Systems", "desktopcomputer.and.arrow.down"},
        {"Educational", "graduationcap"}, {"Other", "books.vertical"}};
    std::set<QString> seen;
    int checked = 0;
    for (QPushButton* row : w.window->findChildren<QPushButton*>()) {
        const QString type = row->property("libraryType").toString();
        if (type.isEmpty()) {
            continue;
        }
        seen.insert(row->property("librarySymbol").toString());
        if (const auto found = expected.find(type); found != expected.end()) {
            EXPECT_EQ(row->property("librarySymbol").toString(), found->second) << type.toStdString();
            ++checked;
        }
    }
    EXPECT_GE(checked, 3);
    EXPECT_GE(seen.size(), 3u);
}

// The drive picker has a visible "Drive" title, and a screen reader reads the picker as labelled by it.
TEST(LibraryWindow, TheDrivePickerIsTitledDrive) {
    WindowFixture w;
    w.open();
    auto* title = w.find<QLabel>("library-drive-title");
    auto* picker = w.find<QComboBox>("library-drive-picker");
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), "Drive");
    EXPECT_LT(title->geometry().right(), picker->geometry().left());
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(reader, nullptr);
    QStringList labels;
    for (const auto& [other, relation] : reader->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
    }
    EXPECT_EQ(labels, QStringList{"Drive"});
}

// The manual reader sheet is a dialog that a screen reader can name.
TEST(LibraryWindow, TheManualSheetHasAnAccessibleName) {
    WindowFixture w;
    w.open();
    w.view().viewState().setShowManual(true);
    w.settle();
    auto* sheet = w.window->findChild<QDialog*>("library-manual-sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->accessibleName(), "Manual");
    // Titled by the manual it shows: none is chosen yet.
    EXPECT_EQ(sheet->windowTitle(), "Software Manual");
    w.view().viewState().setShowManual(false);
    w.settle();
}

// Sub-folder names stand one indent to the right of their folder's name, and sibling names line up,
// whether or not a row has a chevron, at the normal and the largest text size (the chevron grows with
// the text).
TEST(LibraryWindow, SidebarFolderNamesLineUpAtEveryTextSize) {
    WindowFixture w;
    w.open();
    w.loadCatalog();
    for (auto* toggle : w.window->findChildren<QToolButton*>()) {
        if (toggle->objectName().startsWith(QStringLiteral("library-category-toggle-"))) {
            toggle->setChecked(true);
        }
    }
    const auto nameX = [&w](const char* id) {
        auto* row = w.find<QPushButton>(QStringLiteral("library-category-") + id);
        return row->mapTo(w.window.get(), QPoint(0, 0)).x();
    };
    std::set<int> indents;
    for (const double scale : {1.0, 1.8}) {
        setApplicationTextScale(scale);
        w.settle();
        SCOPED_TRACE(scale);
        EXPECT_EQ(nameX("Games"), nameX("Music"));
        EXPECT_EQ(nameX("Games/Arcade"), nameX("Media/Blank disks"));
        EXPECT_EQ(nameX("Games/Arcade"), nameX("Music/Players"));
        indents.insert(nameX("Games/Arcade") - nameX("Games"));
        QWidget* sidebar = w.find<QPushButton>(QStringLiteral("library-category-Games"));
        while (sidebar->parentWidget() &&
               !qobject_cast<QScrollArea*>(sidebar->parentWidget()->parentWidget())) {
            sidebar = sidebar->parentWidget();
        }
        viewTest::screenshot(sidebar, QStringLiteral("library-sidebar-folders-%1").arg(scale));
    }
    setApplicationTextScale(1.0);
    EXPECT_EQ(indents.size(), 1u) << "the same indent at both sizes";
    EXPECT_GT(*indents.begin(), 0) << "a sub-folder stands right of its folder";
}

// A folder name too long for the sidebar takes two lines there, a short one keeps one; the row reads
// the whole name.
TEST(LibraryWindow, ALongFolderNameTakesTwoLinesInTheSidebar) {
    WindowFixture w;
    w.open();
    const std::string longName =
        "Music and sound programs of every kind gathered from the archive over many years";
    w.f.companion->answer = [longName](const CompanionLibraryRequest& request) {
        if (request.operation != Operation::snapshot) {
            return statusAnswer(revision(12));
        }
        CompanionLibraryResponse answer = snapshotAnswer(revision(12));
        std::string catalog = fixture::catalogText();
        const std::string folder = "\"category\": \"Music/Players\"";
        catalog.replace(catalog.find(folder), folder.size(), "\"category\": \"" + longName + "/Players\"");
        answer.snapshot->catalog = CompanionJSON::Value::parse(catalog);
        return answer;
    };
    runToEnd(w.f.model->load());
    w.f.finishFilterPass();
    w.settle();
    auto* longRow =
        w.find<QPushButton>(QStringLiteral("library-category-") + QString::fromStdString(longName));
    auto* shortRow = w.find<QPushButton>(QStringLiteral("library-category-Games"));
    ASSERT_TRUE(longRow && shortRow);
    const int line = longRow->fontMetrics().lineSpacing();
    EXPECT_GE(longRow->height(), 2 * line);
    EXPECT_LT(longRow->height(), 3 * line) << "two lines at most";
    EXPECT_LT(shortRow->height(), 2 * line);
    EXPECT_EQ(longRow->accessibleName(), QString::fromStdString(longName));
    viewTest::screenshot(w.window.get(), "library-sidebar-long-folder");
}
