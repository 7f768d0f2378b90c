/*
 * Drives the real browser widget over the fixture's library model, scripted companion and stepped
 * clock. A test usually calls load() to fill the model, then make() to show the browser and
 * connect it, then changes the query, layout or appearance and reads the widgets back. Renders are
 * queued, so settle() has to run between a change and a check of what is shown; where a check
 * comes before it, the timing itself is being tested. Palette and text scale belong to the whole
 * application: the fixture restores the palette, while tests that change the scale set it back
 * themselves.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "BrowserFixture.h"
#include "ui/Kit/ItemIdentifier.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Library/Browser/BrowsePositionTracker.h"
#include "ui/Library/Browser/BrowseTableView.h"
#include "ui/Library/Browser/LibraryBrowseRowsModel.h"
#include "ui/Library/Browser/ShelfCard.h"
#include "ui/Library/Browser/ShelfView.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"

using Scope = library::LibraryBrowseQuery::Scope;

namespace {

// A missing label gives an empty string, so a comparison with real text fails instead of crashing.
// Visibility is not looked at: a hidden label still returns its text.
QString text(const QWidget* root, const char* name) {
    auto* label = viewTest::find<QLabel>(root, QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// One catalog title and one personal title of fixture::catalogText(). The same IDs also end the
// object names of the shelf cards and the identifiers of the table cells.
const std::string pinball = "archive.pinball";
const std::string personalBlank = "personal:5f0c3a9e-0000-4000-8000-000000000001:title:blank";

} // namespace

void BrowserFixture::settleArtwork() {
    // Queued renders run first, so that the wait below looks at the cards of the current layout
    // and rows.
    settle();
    spinUntil(
        [&] {
            // In the table layout there is no shelf and so nothing to wait for.
            if (!browser->shelf()) {
                return true;
            }
            for (ShelfCard* card : browser->shelf()->cards()) {
                // Any state other than loading ends the wait, so a tile that settles without a
                // picture does not hold it up. The result of the wait is not checked here; a test
                // that needs the picture checks the tile itself.
                if (card->tile()->showing() == artworkTile::Showing::loading) {
                    return false;
                }
            }
            return true;
        },
        10'000);
    settle();
}

// The browser shows the library model's rows as they are, one shared value, and resets its item model
// only when the rows shown change.
TEST_F(BrowserFixture, TheListShowsTheModelsOwnRowsAndResetsOnlyWhenTheyChange) {
    load(fixture::catalogText());
    make();
    LibraryBrowseRowsModel* shown = browser->rowsModel();
    ASSERT_FALSE(f.model->rows().empty());
    // This compares the shared pointers, not the contents: equal rows in a copied vector would
    // fail.
    EXPECT_EQ(shown->sharedRows(), f.model->sharedRows());

    query([](library::LibraryBrowseQuery& q) { q.category = "Games/Arcade/Space"; });
    EXPECT_EQ(shown->sharedRows(), f.model->sharedRows());
    query([](library::LibraryBrowseQuery& q) { q.category.clear(); });
    EXPECT_EQ(shown->sharedRows(), f.model->sharedRows());

    // The same titles in another value: the list keeps what it shows and takes the newer value.
    QSignalSpy resets(shown, &QAbstractItemModel::modelReset);
    // A copy of the rows gives equal contents under a different pointer, which tells a reset
    // caused by changed rows from one caused by a mere new value.
    auto same = std::make_shared<const std::vector<library::LibraryBrowseRow>>(f.model->rows());
    // With at least two rows, the one-row list made below is certain to differ from this one.
    ASSERT_GE(same->size(), 2u);
    shown->setRows(same);
    EXPECT_EQ(resets.count(), 0);
    // Keeping the display is not enough: the newer pointer must be taken over too, or the browser
    // and the library model would stop sharing one value.
    EXPECT_EQ(shown->sharedRows(), same);
    // Other titles: a reset.
    auto fewer =
        std::make_shared<const std::vector<library::LibraryBrowseRow>>(same->begin(), same->begin() + 1);
    shown->setRows(fewer);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(shown->rowCount(), 1);
}

TEST_F(BrowserFixture, HeadingCountAndCaptionsFollowTheQuery) {
    load(fixture::catalogText());
    make();
    const std::size_t rows = f.model->rows().size();
    // More than one row is needed for the plural in the count checked below.
    ASSERT_GT(rows, 1u);
    EXPECT_EQ(text(browser.get(), "library-heading"), "All Software");
    EXPECT_EQ(text(browser.get(), "library-result-count"), QString::number(rows) + " titles");
    // Personal and catalog rows, no category: the plain personal caption.
    auto* ordering = viewTest::find<QLabel>(browser.get(), "library-ordering-caption");
    EXPECT_TRUE(ordering->isVisible());
    EXPECT_EQ(ordering->text(),
              "Personal titles appear first, alphabetically. Catalog titles follow alphabetically.");

    // query() edits the query in force, so what one step sets remains in the next. That is why the
    // following steps clear the type, and later the text, themselves.
    query([](library::LibraryBrowseQuery& q) { q.softwareType = "Educational"; });
    EXPECT_EQ(text(browser.get(), "library-heading"), "Education");
    EXPECT_EQ(text(browser.get(), "library-active-filters"), "Education");
    EXPECT_TRUE(viewTest::find<QWidget>(browser.get(), "library-clear-filters")->isVisible());

    query([](library::LibraryBrowseQuery& q) {
        q.softwareType.clear();
        q.category = "Games/Arcade/Space";
    });
    EXPECT_EQ(text(browser.get(), "library-heading"), "Space");

    f.model->setSearchText("pinball");
    ASSERT_TRUE(f.finishFilterPass());
    settle();
    // The category of the previous step does not show in the heading, because the search heading
    // takes precedence.
    EXPECT_EQ(text(browser.get(), "library-heading"), "Search Results");
    EXPECT_EQ(text(browser.get(), "library-result-count"), "1 title");

    query([](library::LibraryBrowseQuery& q) {
        q.scope = Scope::started;
        q.text.clear();
    });
    // The label fetched at the start is asked again, so it has to outlive the renders in between:
    // the caption is hidden, not destroyed.
    EXPECT_FALSE(ordering->isVisible());
    EXPECT_TRUE(viewTest::find<QLabel>(browser.get(), "library-scope-description")->isVisible());
}

TEST_F(BrowserFixture, EmptyStateQuotesTheSearchAndItsButtonsActOnTheModel) {
    load(fixture::catalogText());
    make();
    f.model->setSearchText("  zork ");
    ASSERT_TRUE(f.finishFilterPass());
    settle();
    EXPECT_EQ(text(browser.get(), "library-result-count"), "0 titles");
    EXPECT_EQ(text(browser.get(), "library-empty-title"), "No matching titles");
    EXPECT_EQ(
        text(browser.get(), "library-empty-description"),
        QString::fromUtf8("No titles match \u201C  zork \u201D in this selection. Clear the search or adjust "
                          "your filters."));
    auto* clear = viewTest::find<QAbstractButton>(browser.get(), "library-empty-clear-search");
    auto* all = viewTest::find<QAbstractButton>(browser.get(), "library-empty-browse-all");
    ASSERT_TRUE(clear && all);
    // Both positions are mapped to the browser before they are compared, so the check holds
    // whichever parents the buttons have.
    EXPECT_TRUE(clear->isVisible());
    // "Clear Search" comes first, then "Browse All Titles".
    EXPECT_LT(clear->mapTo(browser.get(), QPoint()).x(), all->mapTo(browser.get(), QPoint()).x());
    viewTest::screenshot(browser.get(), "library-browser-empty-search");

    // The click acts on the model directly, so the query is read without settling. It empties the
    // text and also leaves the search scope.
    clear->click();
    EXPECT_EQ(f.model->query().text, "");
    EXPECT_EQ(f.model->query().scope, Scope::all);

    // Blank text: no "Clear Search".
    query([](library::LibraryBrowseQuery& q) {
        // Blank text does not count as a search, so the media value, which is meant to match no
        // title, keeps the empty state on screen.
        q.text = "   ";
        q.media = "wafer";
    });
    EXPECT_FALSE(viewTest::find<QAbstractButton>(browser.get(), "library-empty-clear-search")->isVisible());
    viewTest::find<QAbstractButton>(browser.get(), "library-empty-browse-all")->click();
    // The whole query is compared, so the media filter set above must be gone as well as the text.
    EXPECT_EQ(f.model->query(), libraryBrowser::browseAllQuery());
}

TEST_F(BrowserFixture, ShelfHasTwoHeadedSectionsAndACardClickSelects) {
    load(fixture::catalogText());
    make();
    ShelfView* shelf = browser->shelf();
    ASSERT_NE(shelf, nullptr);
    EXPECT_TRUE(shelf->headed());
    EXPECT_TRUE(shelf->heading(0)->isVisible());
    EXPECT_EQ(shelf->heading(0)->text(), "Personal Library");
    EXPECT_EQ(shelf->heading(1)->text(), "Catalog");
    const std::vector<ShelfCard*> cards = shelf->cards();
    // The rows of this catalog are expected to have a card each at this window size, which lets
    // the first card stand for the first row.
    ASSERT_EQ(cards.size(), f.model->rows().size());
    EXPECT_EQ(cards.front()->rowID(), personalBlank); // the personal section comes first
    EXPECT_TRUE(cards.front()->accessibleName().contains(", Personal Library, "));

    auto* card = viewTest::find<ShelfCard>(browser.get(), QString::fromStdString("library-title-" + pinball));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    // A click on a card reaches the model during the event, unlike a table selection, which waits
    // a turn. The card's own selected look comes with the render after settle().
    EXPECT_EQ(f.model->selection(), pinball); // at once
    settle();
    EXPECT_TRUE(card->isSelected());
    settleArtwork();
    EXPECT_EQ(card->tile()->showing(), artworkTile::Showing::image);
}

TEST_F(BrowserFixture, LayoutSwitchIsAppliedATurnLaterAndTheTableSelectionOnlyWhenItStillApplies) {
    load(fixture::catalogText());
    make();
    // Any remaining filter pass is finished first, so that no late change of rows mixes with the
    // turns counted below.
    ASSERT_TRUE(f.finishFilterPass());
    settle();
    auto* tableButton = viewTest::find<QToolButton>(browser.get(), "library-layout-table");
    tableButton->click();
    EXPECT_EQ(f.model->layout(), "Shelf"); // not during the click
    settle();
    EXPECT_EQ(f.model->layout(), "Table");
    BrowseTableView* table = browser->table();
    ASSERT_NE(table, nullptr);
    // The two views do not exist side by side: after the switch the other accessor returns null,
    // so a pointer kept from before must not be used.
    EXPECT_EQ(browser->shelf(), nullptr);
    EXPECT_EQ(table->accessibleName(), "Software titles");
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Title");
    const std::optional<std::string> before = f.model->selection();
    // If the title were already selected, the checks below could not tell a delayed selection from
    // none at all.
    ASSERT_NE(before, pinball);

    // A selection is applied a turn later.
    table->selectRow(browser->rowsModel()->indexOf(pinball));
    EXPECT_EQ(f.model->selection(), before);
    settle();
    EXPECT_EQ(f.model->selection(), pinball);

    // Deselecting clears it.
    table->clearSelection();
    settle();
    EXPECT_EQ(f.model->selection(), std::nullopt);

    // A selection made while the layout switches to the shelf is not applied.
    table->selectRow(browser->rowsModel()->indexOf(personalBlank));
    // The order matters. The row is selected while the table still exists, but the layout changes
    // before the delayed selection is handled. By then the layout is the shelf, so the selection
    // is dropped. The step before left nothing selected, so no value here shows that nothing came
    // through.
    f.model->setLayout("Shelf");
    settle();
    EXPECT_EQ(f.model->selection(), std::nullopt);
    EXPECT_NE(browser->shelf(), nullptr);
    EXPECT_EQ(browser->table(), nullptr);
}

TEST_F(BrowserFixture, LoadingAndLoadErrorStatesWithoutPersonalRows) {
    // Holding must be on before load() starts, so that its request stays unanswered and the
    // browser is built while loading. The task is kept and finished further down instead of being
    // run to its end here.
    f.companion->holding = true;
    serve(fixture::catalogText());
    auto loading = f.model->load();
    make();
    EXPECT_TRUE(viewTest::find<QWidget>(browser.get(), "library-loading")->isVisible());
    EXPECT_EQ(text(browser.get(), "library-result-count"), "0 titles");
    viewTest::screenshot(browser.get(), "library-browser-loading");
    // The answer is swapped while the request is still held, so on release it meets the failure
    // instead of the catalog given to serve().
    f.companion->answer = [](const CompanionLibraryRequest&) -> CompanionLibraryResponse {
        throw CompanionLibraryFailure("Yarrow Rozo is not answering.");
    };
    f.companion->holding = false;
    f.companion->release();
    // The task is run to its end before settling, so the failure has reached the model when the
    // browser renders.
    runToEnd(std::move(loading));
    settle();
    EXPECT_EQ(text(browser.get(), "library-load-error-text"), "Yarrow Rozo is not answering.");
    EXPECT_TRUE(viewTest::find<QWidget>(browser.get(), "library-try-again")->isVisible());
    viewTest::screenshot(browser.get(), "library-browser-load-error");
}

TEST_F(BrowserFixture, ThePositionSurvivesASwitchBetweenTheShelfAndTheTable) {
    // The list has to be longer than the window, or there would be no scroll range and no position
    // to carry over.
    load(generatedCatalog::catalogText(400));
    make({640, 600});
    settleTracker();
    ShelfView* shelf = browser->shelf();
    ASSERT_NE(shelf, nullptr);
    // The tracker must be done with its own restoring before the test scrolls; otherwise the
    // position set next could not be told from one it was still putting back.
    ASSERT_TRUE(browser->tracker()->restored());
    shelf->verticalScrollBar()->setValue(shelf->verticalScrollBar()->maximum() / 2);
    // The shelf records its position as a fraction of the scroll range, without a top row. Halving
    // an odd maximum loses half a unit, hence the small tolerance.
    EXPECT_EQ(f.model->browseTopID(), std::nullopt);
    EXPECT_NEAR(f.model->browseOffset(), 0.5, 0.01);

    f.model->setLayout("Table");
    settleTracker();
    BrowseTableView* table = browser->table();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(browser->tracker()->restored());
    const double range = table->verticalScrollBar()->maximum();
    // The same fraction is applied to the table's own range, which differs from the shelf's. The
    // two units allow for rounding.
    EXPECT_NEAR(table->verticalScrollBar()->value(), range * 0.5, 2);
    // The table reports its top row and the part of it above the clip.
    ASSERT_TRUE(f.model->browseTopID().has_value());
    const int topRow = browser->rowsModel()->indexOf(*f.model->browseTopID());
    // The top row may be partly scrolled out, so its position can be negative, but by no more than
    // its own height: a row 30 high with 12 pixels hidden stands at -12.
    EXPECT_NEAR(table->rowViewportPosition(topRow), 0, table->rowHeight(topRow));
}

// A card keeps the picture of its tile's shadow and base, its tile the picture of its panel and cover,
// and the card its laid-out texts: after each change a card that has drawn before must look exactly as
// a new card drawn for the first time in the same place, bound to the same row in the same state.
TEST_F(BrowserFixture, ShelfCardsDrawnFromWhatTheyKeptLookAsCardsDrawnAfresh) {
    load(generatedCatalog::catalogText(60, 7));
    make({720, 760});
    settleArtwork();
    ShelfView* shelf = browser->shelf();
    ASSERT_NE(shelf, nullptr);
    auto source = std::make_shared<ArtworkSource>();
    source->companion = f.model->presentationCompanionAccess();
    // Unlike settleArtwork(), this hands back whether the tile finished in time, so the test can
    // stop instead of comparing half-loaded pictures.
    const auto tileSettled = [](ShelfCard* card) {
        return spinUntil([card] { return card->tile()->showing() != artworkTile::Showing::loading; }, 10'000);
    };
    // A card of the test's own on the shelf, which the shelf never binds again.
    const library::LibraryBrowseRow first = browser->rowsModel()->row(0);
    const library::SoftwareLibraryTitle longTitle(
        "archive.long-name", "Pinball Quest Construction Set with the Extra Tables of the Summer Edition",
        first.title().identityStatus(), first.title().releases());
    // The row is given a pointer to a release inside longTitle, so longTitle is declared first and
    // outlives it.
    const library::LibraryBrowseRow longRow(longTitle, {&longTitle.releases().front()});
    library::LibraryBrowseRow shown = first;
    auto* card = new ShelfCard(shelf->viewport());
    card->bind(shown, false, false, source);
    // Size and place come from a real shelf card, so the pictures are taken under the conditions
    // of a card in use.
    int width = shelf->cards().front()->width();
    const QPoint place = shelf->cards().front()->pos();

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps build on one another and their order matters: the card made a favorite already has
    // the long name and the dark palette, and the narrower one is measured at the largest text.
    // The lambdas hold the shown row and the width by reference, so what they change is seen by
    // the loop below.
    const Step steps[] = {
        {"as first drawn", [] {}},
        {"after the switch to dark", [] { QApplication::setPalette(darkPalette()); }},
        {"bound to a row of the other section",
         [&] {
             // Personal and catalog rows differ in how a card looks, so a card bound across the
             // sections must lose what it kept from the first. The first row of the other kind is
             // taken; a catalog without one makes the step meaningless and fails it.
             for (int n = 0; n < browser->rowsModel()->rowCount(); ++n) {
                 if (browser->rowsModel()->row(n).isPersonal() != shown.isPersonal()) {
                     shown = browser->rowsModel()->row(n);
                     card->bind(shown, false, false, source);
                     return;
                 }
             }
             ADD_FAILURE() << "the catalog has one kind of row only";
         }},
        {"bound to a row with a long name",
         [&] {
             shown = longRow;
             card->bind(shown, true, false, source);
         }},
        {"made a favorite", [&] { card->setFavorite(true); }},
        {"back to light at the largest text size",
         [] {
             QApplication::setPalette(lightPalette());
             setApplicationTextScale(1.8);
         }},
        {"narrower", [&] { width -= 30; }},
        {"no longer a favorite", [&] { card->setFavorite(false); }},
    };
    for (const Step& step : steps) {
        step.change();
        // The height is asked for again after each change, as a step may have altered the text
        // size or the width.
        card->setGeometry(QRect(place, QSize(width, ShelfCard::cardHeight(card))));
        card->show();
        // The shelf's own first card lies in the same place, so this one is brought to the front.
        card->raise();
        settleArtwork();
        ASSERT_TRUE(tileSettled(card)) << step.what;
        auto* fresh = new ShelfCard(shelf->viewport());
        // The new card takes its state from the old one, so any difference left between the
        // pictures comes from what the old card had kept.
        fresh->bind(shown, card->isSelected(), card->isFavorite(), source);
        fresh->setGeometry(card->geometry());
        fresh->show();
        ASSERT_TRUE(tileSettled(fresh)) << step.what;
        // Compared before the pictures, so that a difference in artwork state is not mistaken for
        // an outdated drawing.
        EXPECT_EQ(fresh->tile()->showing(), card->tile()->showing()) << step.what;
        const QImage kept = viewTest::picture(card);
        const QImage drawnAfresh = viewTest::picture(fresh);
        // The new card covers the old one and must be gone before the next step.
        delete fresh;
        EXPECT_EQ(kept, drawnAfresh) << step.what;
    }
    // The card belongs to the test, not to the shelf's own list, so the test removes it while the
    // viewport still exists.
    delete card;
    setApplicationTextScale(1.0);
}

// The cards of a shelf share one picture of the tile's shadow and base, so a shelf's first frame
// draws one instead of one per card; another appearance gives another shared picture, in its colour.
TEST_F(BrowserFixture, TheCardsOfAShelfShareOneTileBasePicture) {
    load(generatedCatalog::catalogText(60, 7));
    make({720, 760});
    settleArtwork();
    ASSERT_NE(browser->shelf(), nullptr);
    const std::vector<ShelfCard*> cards = browser->shelf()->cards();
    ASSERT_GT(cards.size(), 1u);
    // Dark comes first, as the shelf was drawn in light: both passes are then a real change, and
    // the second shows that going back gives the light colour again.
    for (const QPalette& palette : {darkPalette(), lightPalette()}) {
        QApplication::setPalette(palette);
        settle();
        const QPixmap shared = cards.front()->tileBase();
        for (ShelfCard* card : cards) {
            // Equal cache keys mean that the cards hold the same pixmap data, not merely pictures
            // that look alike.
            EXPECT_EQ(card->tileBase().cacheKey(), shared.cacheKey()) << card->objectName().toStdString();
        }
        const QImage picture = shared.toImage();
        // The middle of the picture lies on the base and not in the shadow around it, so it must
        // have exactly the palette's base colour.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2),
                  palette.color(QPalette::Base));
    }
}

TEST_F(BrowserFixture, ScreenshotsOfTheShelfAndTheTableInLightAndDark) {
    load(generatedCatalog::catalogText(60, 7));
    f.model->setSelection("archive.generated-2");
    f.model->state();
    make({720, 760});
    settleArtwork();
    ASSERT_NE(browser->shelf(), nullptr);
    viewTest::screenshot(browser.get(), "library-browser-shelf-light");
    f.model->setLayout("Table");
    settle();
    viewTest::screenshot(browser.get(), "library-browser-table-light");
    QApplication::setPalette(darkPalette());
    settle();
    viewTest::screenshot(browser.get(), "library-browser-table-dark");
    f.model->setLayout("Shelf");
    // The switch to the table removed the shelf, so this one is built anew and its tiles have to
    // be waited for again.
    settleArtwork();
    viewTest::screenshot(browser.get(), "library-browser-shelf-dark");
    // Shows that the covers were really asked of the scripted companion; without it the
    // screenshots could pass with placeholders alone.
    EXPECT_GT(thumbnailRequests, 0);
    // The largest text size, in both appearances: the cards are drawn again in the new fonts.
    setApplicationTextScale(1.8);
    settleArtwork();
    viewTest::screenshot(browser.get(), "library-browser-shelf-dark-text-1.8");
    viewTest::expectDrawn(browser.get());
    QApplication::setPalette(lightPalette());
    settleArtwork();
    viewTest::screenshot(browser.get(), "library-browser-shelf-light-text-1.8");
    setApplicationTextScale(1.0);
    for (const char* symbol :
         {"square.grid.2x2", "list.bullet", "line.3.horizontal.decrease.circle", "lock.fill"}) {
        EXPECT_TRUE(TessarineSymbols::hasPicture(QString::fromLatin1(symbol)));
    }
}

// The personal badge on a card is an accessibility element of its own, and the table's title cells
// carry the title's identifier.
TEST_F(BrowserFixture, ThePersonalBadgeAndTheTableTitlesHaveTheirIdentifiers) {
    load(fixture::catalogText());
    make();
    auto* personal =
        viewTest::find<ShelfCard>(browser.get(), QString::fromStdString("library-title-" + personalBlank));
    auto* archive =
        viewTest::find<ShelfCard>(browser.get(), QString::fromStdString("library-title-" + pinball));
    ASSERT_NE(personal, nullptr);
    ASSERT_NE(archive, nullptr);
    auto* badge = personal->findChild<QLabel*>("library-personal-badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisibleTo(personal));
    EXPECT_EQ(badge->accessibleName(), "Personal");
    // The badge must lie wholly on the card and below its tile, so that it never covers the
    // artwork.
    EXPECT_TRUE(personal->rect().contains(badge->geometry()));
    EXPECT_GT(badge->geometry().top(), personal->tile()->geometry().bottom());
    auto* none = archive->findChild<QLabel*>("library-personal-badge");
    // A catalog card may lack the label or keep it hidden; both are accepted.
    EXPECT_TRUE(!none || !none->isVisibleTo(archive));

    LibraryBrowseRowsModel* rows = browser->rowsModel();
    for (const std::string& id : {pinball, personalBlank}) {
        const int row = rows->indexOf(id);
        ASSERT_GE(row, 0);
        const QModelIndex cell = rows->index(row, LibraryBrowseRowsModel::title);
        EXPECT_EQ(cell.data(itemIdentifierRole).toString(),
                  QString::fromStdString("library-table-title-" + id));
        EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole), QVariant()); // never read aloud
    }
}

// A title name that does not fit its cell takes a second line, elided there; the others keep one. The
// names are measured on a worker, again when the title column's width changes.
TEST_F(BrowserFixture, ALongTitleTakesTwoLinesInTheTable) {
    std::string catalog = fixture::catalogText();
    // The text must match the catalog's spelling and spacing exactly. The assertion after the
    // search stops the test if it no longer does, since replacing at npos would throw.
    const std::string shortName = "\"name\": \"Pinball Deluxe\",";
    const std::size_t at = catalog.find(shortName);
    ASSERT_NE(at, std::string::npos);
    catalog.replace(at, shortName.size(),
                    "\"name\": \"Pinball Deluxe: The Complete Tournament Edition with Every Table, Bonus "
                    "Round and Practice Mode Ever Published for the Color Computer\",");
    load(catalog);
    // The layout is set before the browser exists, so the table is its first view and no switch
    // has to be waited for.
    f.model->setLayout("Table");
    make({720, 600});
    settle();
    BrowseTableView* table = browser->table();
    ASSERT_NE(table, nullptr);
    settle();
    const int longRow = browser->rowsModel()->indexOf(pinball);
    const int shortRow = browser->rowsModel()->indexOf(personalBlank);
    ASSERT_GE(longRow, 0);
    ASSERT_GE(shortRow, 0);
    // The dividing line between the two kinds of row: a one-line row, padding included, stays
    // below two line spacings, and a two-line row reaches them.
    const int twoLines = 2 * table->fontMetrics().lineSpacing();
    EXPECT_EQ(table->titleLines(longRow), 2);
    EXPECT_EQ(table->titleLines(shortRow), 1);
    // The height may follow the line count later, so it is waited for rather than read once.
    EXPECT_TRUE(spinUntil([&] { return table->rowHeight(longRow) >= twoLines; }, 10'000));
    EXPECT_LT(table->rowHeight(shortRow), twoLines);
    viewTest::screenshot(browser.get(), "library-browser-table-two-lines");

    // Wide enough for the long name on one line: its row goes back to one line.
    browser->resize(4000, 600);
    // The new width has to be measured again on the worker, so the line count is waited for first
    // and the height after it.
    ASSERT_TRUE(spinUntil([&] { return table->titleLines(longRow) == 1; }, 10'000));
    EXPECT_TRUE(spinUntil([&] { return table->rowHeight(longRow) < twoLines; }, 10'000));
    // Narrowed again, it takes two lines again.
    browser->resize(720, 600);
    EXPECT_TRUE(spinUntil([&] { return table->rowHeight(longRow) >= twoLines; }, 10'000));
    // Once more after settling: the height must stay, and not be undone by a late result from the
    // wide layout.
    settle();
    EXPECT_GE(table->rowHeight(longRow), twoLines);
}
