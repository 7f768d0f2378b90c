/*
 * Checks the kit's widgets and the plain functions behind them: grid arithmetic, picker labels,
 * button looks, symbol pictures, card painting and label widths. The arithmetic is tested on
 * tables of cases, while the widgets are placed in a window, shown through viewTest::present and
 * then read back as geometry, fonts or sampled pixels. Sampled colours are compared with a mix
 * worked out here or with a card painted directly by paintCard. Geometry and pixels are read only
 * after the window has been presented, and usually settled again after a change. The application's
 * palette is shared by the tests, so those that change it restore it through a scoped object.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/CardPainting.h"
#include "ui/Kit/DashboardMetricBadge.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/InspectorField.h"
#include "ui/Kit/LEDView.h"
#include "ui/Kit/MetricTile.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/StatusPill.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarineMetricGrid.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"

namespace {

using viewTest::near;
using viewTest::pixel;

// Paints colour at opacity over base, as a card's fill is seen over the window.
QColor over(const QColor& base, const QColor& colour) {
    // The base is taken as opaque and so is the result. With an alpha of 102, a is 0.4, and a
    // channel of 0 over 240 gives 240 * 0.6 = 144.
    const double a = colour.alphaF();
    auto mix = [a](int top, int bottom) { return static_cast<int>(std::lround(top * a + bottom * (1 - a))); };
    return QColor(mix(colour.red(), base.red()), mix(colour.green(), base.green()),
                  mix(colour.blue(), base.blue()));
}

// Applies a palette to the application for one test.
class WithPalette {
  public:
    // The old palette is stored in the initialiser, before the body replaces it. The destructor
    // restores it even when a failed ASSERT leaves the test early.
    explicit WithPalette(const QPalette& palette) : previous_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~WithPalette() { QApplication::setPalette(previous_); }

  private:
    QPalette previous_;
};

// The gaps of 10 between columns count towards the width: three columns of 145 need 3 * 145 + 2 *
// 10 = 455, so 454 holds two. The scale widens the minimum: 140 at 1.8 is 252, and 600 then holds
// two. The count stays at one for no items, no width or a width below the minimum, and two items
// get two columns however wide the grid is.
TEST(MetricGrid, ColumnsFollowWidthMinimumWidthAndScale) {
    const struct {
        int items;
        double width;
        double minimum;
        double scale;
        int columns;
    } cases[] = {
        {4, 454, 145, 1.0, 2},  {4, 455, 145, 1.0, 3}, {4, 600, 145, 1.0, 3}, {4, 610, 145, 1.0, 4},
        {4, 600, 145, 1.3, 3},  {4, 600, 140, 1.8, 2}, {0, 600, 140, 1.0, 1}, {4, 0, 140, 1.0, 1},
        {2, 5000, 140, 1.0, 2}, {6, 50, 140, 1.0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(metricGridColumns(c.items, c.width, c.minimum, c.scale), c.columns)
            << c.items << " items, width " << c.width << ", minimum " << c.minimum << ", scale " << c.scale;
    }
}

TEST(MetricGrid, ColumnWidthsAndCellsFollowTheWidthAndTheItemsHeights) {
    // The gaps are taken off first and the remainder goes to the leading columns, one pixel each:
    // 613 - 30 = 583 is 4 * 145 + 3, so three columns get 146 and the last 145. When the gaps need
    // more than the width, the columns are 0 wide, and zero columns are treated as one.
    const struct {
        int width;
        int columns;
        QList<int> widths;
    } columnCases[] = {
        {610, 4, {145, 145, 145, 145}},
        {613, 4, {146, 146, 146, 145}},
        {900, 5, {172, 172, 172, 172, 172}},
        {454, 2, {222, 222}},
        {100, 1, {100}},
        {5, 2, {0, 0}},
        {0, 0, {0}},
    };
    for (const auto& c : columnCases) {
        EXPECT_EQ(metricGridColumnWidths(c.width, c.columns), c.widths) << c.width << " wide, " << c.columns;
    }
    // A row is as tall as its tallest item, while each cell keeps its own height. With heights 50
    // and 70 in the first row, the second row starts at 70 + 10 = 80. Items that leave columns
    // free are not widened: two items at 613 in four columns keep 146 each.
    const struct {
        int width;
        int columns;
        QList<int> heights;
        QList<QRect> cells;
    } cellCases[] = {
        {454, 2, {50, 70, 40}, {QRect(0, 0, 222, 50), QRect(232, 0, 222, 70), QRect(0, 80, 222, 40)}},
        {613, 4, {50, 50}, {QRect(0, 0, 146, 50), QRect(156, 0, 146, 50)}},
        {100, 1, {30, 20, 10}, {QRect(0, 0, 100, 30), QRect(0, 40, 100, 20), QRect(0, 70, 100, 10)}},
        {300, 3, {}, {}},
    };
    for (const auto& c : cellCases) {
        EXPECT_EQ(metricGridCells(c.width, c.columns, c.heights), c.cells)
            << c.width << " wide, " << c.columns;
    }
}

TEST(MetricGrid, IsAsTallAsItsRowsAtTheWidthItIsGiven) {
    // Four items of 50 make one row of 50, two rows of 50 + 10 + 50 = 110, or four rows of 4 * 50
    // + 3 * 10 = 230. At a scale of 1.8 the minimum becomes 261, so 610 holds two columns (532)
    // but not three (803).
    const struct {
        int width;
        double scale;
        int height;
    } cases[] = {
        {610, 1.0, 50}, {454, 1.0, 110}, {100, 1.0, 230}, {5000, 1.0, 50}, {610, 1.8, 110},
    };
    for (const auto& c : cases) {
        QWidget root;
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* grid = new TessarineMetricGrid(145);
        layout->addWidget(grid);
        // The stretch takes up any height left over, so the grid's own height can be compared
        // exactly.
        layout->addStretch(1);
        QList<QWidget*> items;
        for (int i = 0; i < 4; ++i) {
            items << new QWidget;
            items.back()->setFixedHeight(50);
        }
        grid->setItems(items);
        setTextScale(&root, c.scale);
        // The height is asked for before the window is shown, so it has to come from the width
        // passed in and not from the grid's present geometry.
        EXPECT_TRUE(grid->hasHeightForWidth());
        EXPECT_EQ(grid->heightForWidth(c.width), c.height) << c.width << " wide at " << c.scale;
        // A window holding the grid is laid out at its width once shown: as tall as the grid's rows
        // there, not as tall as one column of every item.
        viewTest::present(&root, QSize(c.width, 20));
        EXPECT_EQ(grid->width(), c.width);
        EXPECT_EQ(grid->height(), c.height) << c.width << " wide at " << c.scale;
        // The window was asked to be 20 high, less than any height in the table, so it must have
        // grown to what the grid's rows need.
        EXPECT_EQ(root.height(), c.height) << c.width << " wide at " << c.scale;
        const QRect last = items.back()->geometry();
        // QRect::bottom() is the last row of pixels inside the rectangle, one less than top plus
        // height.
        EXPECT_EQ(last.bottom() + 1, c.height);
    }
}

TEST(MetricGrid, LaysItsTilesOutInTheColumnsItsWidthHolds) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TessarineMetricGrid(145);
    layout->addWidget(grid);
    QList<QWidget*> tiles;
    for (int i = 0; i < 4; ++i) {
        tiles << new MetricTile(QStringLiteral("Sectors Read"), QString::number(i), TessarinePalette::blue());
    }
    grid->setItems(tiles);
    // Before it is laid out the grid reports a single column; the real count comes with the width
    // it gets when shown.
    EXPECT_EQ(grid->columnCount(), 1);
    viewTest::present(&root, QSize(610, 400));
    EXPECT_EQ(grid->columnCount(), 4);
    root.resize(454, 400);
    // The new size has to be laid out before the column count and the tiles' positions are read.
    viewTest::settle();
    EXPECT_EQ(grid->columnCount(), 2);
    // In two columns the third and fourth tiles share the second row, below the first.
    EXPECT_EQ(tiles[2]->y(), tiles[3]->y());
    EXPECT_GT(tiles[2]->y(), tiles[0]->y());
    setTextScale(&root, 1.8);
    // The count follows the scale without a settle in between. Two columns of 145 * 1.8 = 261 and
    // a gap need 532, more than the 454 there is.
    EXPECT_EQ(grid->columnCount(), 1);
}

TEST(MenuPicker, LabelsAndCheckmarksFollowTheSelection) {
    // Two options share the value 2 on purpose: the label comes from the first match, while the
    // checkmarks go to both.
    const QList<MenuPickerOption> options{
        {1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {2, QStringLiteral("Second Two")}};
    const struct {
        QVariant selection;
        const char* label;
        QList<bool> checks;
    } cases[] = {
        {1, "One", {true, false, false}},
        {2, "Two", {false, true, true}},
        {7, "None", {false, false, false}},
        {QVariant(), "None", {false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menuPickerLabel(options, c.selection), QLatin1String(c.label))
            << c.selection.toString().toStdString();
        EXPECT_EQ(menuPickerChecks(options, c.selection), c.checks);
    }
    EXPECT_EQ(menuPickerLabel({}, 1), QStringLiteral("None"));
    // For a selection that matches no option, the optional function makes the label from the value
    // in place of "None".
    EXPECT_EQ(menuPickerLabel(options, 9,
                              [](const QVariant& v) { return v.toString() + QStringLiteral(" (gone)"); }),
              QStringLiteral("9 (gone)"));
}

TEST(MenuPicker, ChoosingAnOptionSetsTheSelectionAndTheMenuShowsPlainLabels) {
    // The initial selection is not among the options, so the picker starts with "None" and nothing
    // checked.
    TessarineMenuPicker picker(
        QStringLiteral("Port"),
        {{QStringLiteral("a"), QStringLiteral("A & B")}, {QStringLiteral("b"), QStringLiteral("B")}},
        QStringLiteral("gone"));
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("Port"));
    EXPECT_EQ(picker.currentLabel(), QStringLiteral("None"));
    QList<QAction*> actions = picker.pickerMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    // Qt menus read a single ampersand as the mark of a shortcut letter, so the menu text doubles
    // it to show one.
    EXPECT_EQ(actions[0]->text(), QStringLiteral("A && B"));
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());

    QList<QVariant> activated;
    QObject::connect(&picker, &TessarineMenuPicker::activated, [&](const QVariant& v) { activated << v; });
    // Triggering the action stands for the user's choice and emits activated once. The
    // setSelection call further down changes the selection from code and must not emit, so the
    // list still holds one entry.
    actions[1]->trigger();
    EXPECT_EQ(picker.selection(), QVariant(QStringLiteral("b")));
    EXPECT_EQ(picker.currentLabel(), QStringLiteral("B"));
    EXPECT_EQ(activated, QList<QVariant>{QStringLiteral("b")});
    // The actions are fetched from the menu again, so the check does not depend on the earlier
    // pointers still being the menu's current actions.
    EXPECT_TRUE(picker.pickerMenu()->actions()[1]->isChecked());
    picker.setSelection(QStringLiteral("a"));
    EXPECT_EQ(activated.size(), 1);
}

// Both buttons are children of root, so one setTextScale on it reaches the two of them.
TEST(Button, LooksFollowRoleFillControlSizeAndScale) {
    QWidget root;
    auto* regular = new TessarineButton(QStringLiteral("Delete"), &root);
    regular->setRole(ButtonRole::destructive);
    auto* compact = new TessarineButton(QStringLiteral("Reset Guest"), QStringLiteral("power"), &root);
    tsControlSize(compact, ControlSize::small);

    // Red as text, darkened or lightened until it reads at 4.5:1.
    EXPECT_EQ(regular->labelColour(), TessarinePalette::textTint(TessarinePalette::red()));
    // The destructive role colours only the label; the background stays the neutral tint of the
    // primary colour.
    EXPECT_EQ(regular->backgroundColour(), TessarinePalette::withOpacity(TessarinePalette::primary(), 0.065));
    EXPECT_EQ(regular->padding(), QMargins(10, 4, 10, 4));
    EXPECT_EQ(regular->cornerRadius(), 6);
    EXPECT_EQ(regular->labelFont().pixelSize(), 13);
    EXPECT_EQ(compact->padding(), QMargins(7, 2, 7, 2));
    EXPECT_EQ(compact->cornerRadius(), 5);
    EXPECT_EQ(compact->labelFont().pixelSize(), 11);
    compact->setFill(TessarinePalette::accentMuted());
    EXPECT_EQ(compact->backgroundColour(), TessarinePalette::accentMuted());

    setTextScale(&root, 1.45);
    // 13 * 1.45 = 18.85, which rounds to 19. A button still small would have 11 * 1.45 = 15.95, or
    // 16, so the 19 expected of the compact button below shows that it now starts from the regular
    // size.
    EXPECT_EQ(regular->labelFont().pixelSize(), 19);
    // At 1.45 a small control is raised to regular: no longer compact.
    EXPECT_FALSE(compact->isCompact());
    EXPECT_EQ(compact->labelFont().pixelSize(), 19);
    const QSize hint = compact->sizeHint();
    // The 20 is the regular padding of 10 on the left and 10 on the right; the compact padding
    // would add only 14.
    EXPECT_GE(hint.width(),
              QFontMetrics(compact->labelFont()).horizontalAdvance(QStringLiteral("Reset Guest")) + 20);
}

TEST(Button, DisabledButtonsAreDrawnFaintAndPressedOnesDarker) {
    TessarineButton button(QStringLiteral("Go"));
    button.setFill(QColor(0, 0, 255));
    viewTest::present(&button, QSize(80, 30));
    // The point lies at half height within the 10 pixels of left padding, so it meets the fill and
    // not the label, the border or a rounded corner.
    const QColor normal = pixel(&button, QPoint(6, 15));
    EXPECT_TRUE(near(normal, QColor(0, 0, 255))) << normal.name().toStdString();
    button.setDown(true);
    const QColor pressed = pixel(&button, QPoint(6, 15));
    // Pressing darkens the fill to 82%: 255 * 0.82 is 209.
    EXPECT_TRUE(near(pressed, QColor(0, 0, 209))) << pressed.name().toStdString();
    // The button is released first, so the disabled look is measured without the pressed
    // darkening.
    button.setDown(false);
    button.setEnabled(false);
    const QColor faint = pixel(&button, QPoint(6, 15));
    // An alpha of 102 is 40% of 255, so a disabled button shows its fill at that opacity over the
    // window.
    EXPECT_TRUE(near(faint, over(QApplication::palette().color(QPalette::Window), QColor(0, 0, 255, 102))))
        << faint.name().toStdString();
}

// The colour of a symbol's picture: that of its most opaque pixel.
QColor ink(const QLabel* symbol) {
    // Pixels at the edge of a stroke are partly transparent, and their stored colour is less
    // exact, so the most opaque one is taken. Only a greater alpha replaces the pick, so the first
    // of equals wins, and an empty picture gives transparent.
    const QImage image = symbol->pixmap().toImage();
    QColor most(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() > most.alpha()) {
                most = colour;
            }
        }
    }
    return most;
}

// The picture is as large as the symbol's font and in the colour it is shown in.
void expectPictureFollows(const SymbolImage* symbol, const std::string& when) {
    // The size is compared in device-independent pixels, so the check also holds on a screen with
    // a higher pixel ratio. The colour may be off by 8 a channel, since even the most opaque pixel
    // can be a blended one.
    const QPixmap shown = symbol->pixmap();
    EXPECT_EQ(shown.deviceIndependentSize().toSize(),
              QSize(QFontInfo(symbol->font()).pixelSize(), QFontInfo(symbol->font()).pixelSize()))
        << when;
    EXPECT_TRUE(near(ink(symbol), symbol->shownColour(), 8))
        << when << ": " << ink(symbol).name().toStdString() << " for "
        << symbol->shownColour().name().toStdString();
}

// pictureCount tells how often a symbol has been drawn. It is 0 after construction, becomes 1 at
// the first sizeHint or show, and stays 1 when a symbol that was already measured is shown.
TEST(Components, ASymbolIsDrawnOnceInItsFinalLookAndAgainWhenItsLookChanges) {
    WithPalette light(lightPalette());
    QWidget root;
    auto* column = new QVBoxLayout(&root);
    // A tile is made, its symbol given its size and then its tint: the symbol is drawn once, when it
    // is first measured or shown, in that final look.
    auto* tile =
        new MetricTile(QStringLiteral("Sectors Read"), QStringLiteral("1840"), TessarinePalette::blue());
    auto* measured =
        new MetricTile(QStringLiteral("Reads OK"), QStringLiteral("99%"), TessarinePalette::green());
    EXPECT_EQ(tile->icon()->pictureCount(), 0);
    (void)measured->sizeHint();
    EXPECT_EQ(measured->icon()->pictureCount(), 1);
    // A symbol in the palette's text colour.
    auto* plain = new SymbolImage(QStringLiteral("printer"));
    column->addWidget(tile);
    column->addWidget(measured);
    column->addWidget(plain);
    viewTest::present(&root, QSize(300, 400));
    EXPECT_EQ(tile->icon()->pictureCount(), 1);
    EXPECT_EQ(measured->icon()->pictureCount(), 1);
    EXPECT_EQ(plain->pictureCount(), 1);
    for (const SymbolImage* symbol : {tile->icon(), measured->icon(), plain}) {
        expectPictureFollows(symbol, "shown " + symbol->symbol().toStdString());
    }
    EXPECT_TRUE(near(tile->icon()->shownColour(), TessarinePalette::blue(), 0));

    // Once shown, every change of its look draws it again.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"tinted", [&] { tile->setTint(TessarinePalette::amber()); }},
        {"another symbol", [&] { plain->setSymbol(QStringLiteral("externaldrive")); }},
        {"dark", [&] { QApplication::setPalette(darkPalette()); }},
        {"larger text", [&] { setTextScale(&root, 1.8); }},
        {"light again", [&] { QApplication::setPalette(lightPalette()); }},
        {"normal text", [&] { setTextScale(&root, 1.0); }},
    };
    for (const auto& change : changes) {
        // Keeping copies of the pixmaps lets their cache keys be compared after the change. A tint
        // touches only the tile and a new symbol only the plain one, so it is enough that one of
        // the two keys differs.
        const QPixmap tileBefore = tile->icon()->pixmap();
        const QPixmap plainBefore = plain->pixmap();
        change.change();
        viewTest::settle();
        for (const SymbolImage* symbol : {tile->icon(), measured->icon(), plain}) {
            expectPictureFollows(symbol, std::string(change.what) + " " + symbol->symbol().toStdString());
        }
        EXPECT_TRUE(tile->icon()->pixmap().cacheKey() != tileBefore.cacheKey() ||
                    plain->pixmap().cacheKey() != plainBefore.cacheKey())
            << change.what << ": nothing drawn again";
    }
    // The tint set in the first step has outlived both palette changes and still matches amber
    // exactly in the light palette.
    EXPECT_TRUE(near(tile->icon()->shownColour(), TessarinePalette::amber(), 0));
    EXPECT_EQ(plain->symbol(), QStringLiteral("externaldrive"));
}

TEST(Components, SampledColoursInLightAndDark) {
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        // Must come before the widgets and the calls to TessarinePalette below, so that they work
        // in the appearance under test; it is undone at the end of each round.
        WithPalette applied(palette);
        const QColor window = palette.color(QPalette::Window);
        QWidget root;
        // The root paints the window colour itself, which gives the translucent pill and card the
        // known base that over() mixes with.
        root.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&root);
        auto* led = new LEDView(true, TessarinePalette::green());
        led->setFixedSize(16, 16);
        auto* off = new LEDView(false, TessarinePalette::green());
        off->setFixedSize(16, 16);
        auto* pill = new StatusPill(QStringLiteral("Receiving"), TessarinePalette::blue());
        auto* section = new DashboardSection(QString(), QStringLiteral("MIDI"));
        section->setMinimumSize(120, 80);
        row->addWidget(led);
        row->addWidget(off);
        row->addWidget(pill);
        row->addWidget(section);
        viewTest::present(&root);

        const QPoint ledCentre = led->geometry().center();
        EXPECT_TRUE(near(pixel(&root, ledCentre), TessarinePalette::green(), 8))
            << pixel(&root, ledCentre).name().toStdString();
        EXPECT_NE(led->glowColour().alpha(), 0);
        const QColor offShown = pixel(&root, off->geometry().center());
        // An unlit lamp must be clearly different from the green it has when lit, so the two are
        // not allowed within 40 of each other.
        EXPECT_FALSE(near(offShown, TessarinePalette::green(), 40));
        led->setOn(false);
        EXPECT_EQ(led->glowColour().alpha(), 0);

        // Three pixels in from the left edge at half height is past the outline and before the
        // text, so only the 8% tint is sampled.
        const QPoint pillInside = pill->geometry().topLeft() + QPoint(3, pill->height() / 2);
        EXPECT_TRUE(near(pixel(&root, pillInside),
                         over(window, TessarinePalette::withOpacity(TessarinePalette::blue(), 0.08)), 4))
            << pixel(&root, pillInside).name().toStdString();
        // The pill's text uses the tint made readable, not the raw blue that colours its
        // background.
        EXPECT_EQ(pill->label()->shownColour(), TessarinePalette::textTint(TessarinePalette::blue()));

        // The lower right corner is away from the title, so the point shows the plain card fill
        // over the window.
        const QPoint cardInside = section->geometry().bottomRight() - QPoint(6, 6);
        EXPECT_TRUE(near(pixel(&root, cardInside), over(window, TessarinePalette::panelMuted()), 3))
            << pixel(&root, cardInside).name().toStdString();
    }
}

TEST(Components, DetailLinesAndLabelsShowPlainTextAsGiven) {
    // An empty detail makes no label at all, and a title without a symbol of its own falls back to
    // the slider symbol.
    DashboardSection withEmptyDetail(QStringLiteral("eyebrow"), QStringLiteral("Unknown Title"), QString());
    EXPECT_EQ(withEmptyDetail.detailLabel(), nullptr);
    EXPECT_EQ(withEmptyDetail.titleLabel()->symbol(), QStringLiteral("slider.horizontal.3"));
    EXPECT_EQ(withEmptyDetail.eyebrow(), QStringLiteral("eyebrow"));
    DashboardSection withDetail(QString(), QStringLiteral("Printer"), QStringLiteral("<b>bold</b>"));
    // ASSERT stops the test here, since the next line would go through a null pointer.
    ASSERT_NE(withDetail.detailLabel(), nullptr);
    // In its automatic mode a QLabel would take these tags for rich text and show bold letters; as
    // plain text they appear as typed.
    EXPECT_EQ(withDetail.detailLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(withDetail.titleLabel()->textLabel()->textFormat(), Qt::PlainText);

    InspectorField field(QStringLiteral("Serial port"), new QLabel(QStringLiteral("x")));
    EXPECT_EQ(field.label()->text(), QStringLiteral("SERIAL PORT"));
    EXPECT_EQ(field.label()->textFormat(), Qt::PlainText);
}

TEST(Components, LongValuesShrinkInsteadOfWrapping) {
    // The value is too long for 150 pixels at its full size, so the font must shrink, though not
    // below 10. The short value in the badge further down fits and keeps its 13.
    MetricTile tile(QStringLiteral("Bytes"), QStringLiteral("123,456,789,012,345"),
                    TessarinePalette::amber());
    viewTest::present(&tile, QSize(150, 130));
    EXPECT_LT(tile.valueLabel()->shownPixelSize(), 20);
    EXPECT_GE(tile.valueLabel()->shownPixelSize(), 10);
    DashboardMetricBadge badge(QStringLiteral("Pending"), QStringLiteral("3"));
    viewTest::present(&badge, QSize(150, 80));
    EXPECT_EQ(badge.valueLabel()->shownPixelSize(), 13);
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("Pending, 3"));
}

} // namespace

namespace {

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
  public:
    int count = 0;

  protected:
    // The filter only counts. Passing the event on to the base, which returns false, lets the
    // window handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(Components, ChangingValuesAreRedrawnWithoutLayingTheWindowOut) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* tile =
        new MetricTile(QStringLiteral("Sectors Read"), QStringLiteral("0"), TessarinePalette::blue());
    auto* count = makeSteadyLabel(QStringLiteral("0 lines"), 12, QFont::Medium, TextStyle::primary);
    column->addWidget(tile);
    column->addWidget(count);
    viewTest::present(&window, QSize(300, 260));
    LayoutRequests requests;
    // Installed after the window is shown, so the first layout is not counted.
    window.installEventFilter(&requests);

    // The tile's value grows from one digit to four and shrinks again, while the label's text
    // always keeps one digit through value % 10. Neither may ask the window for a new layout.
    for (int value : {1, 22, 333, 4444, 12, 7}) {
        tile->setValue(QString::number(value));
        count->setText(QString::number(value % 10) + QStringLiteral(" lines"));
        viewTest::settle();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(tile->value(), QStringLiteral("7"));
    EXPECT_EQ(count->text(), QStringLiteral("7 lines"));

    // A wider text than any before widens the label once; a narrower one keeps the width.
    const int width = count->width();
    count->setText(QStringLiteral("123456 lines"));
    viewTest::settle();
    EXPECT_GT(count->width(), width);
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
    // The width is kept as a high-water mark: after the long text, a short one must leave it
    // unchanged.
    const int wide = count->width();
    count->setText(QStringLiteral("1 lines"));
    viewTest::settle();
    EXPECT_EQ(count->width(), wide);
}

// The largest difference in any channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    // Alpha is left out, as both pictures show an opaque window. The loops run over the size of a,
    // so b must be at least as large.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())});
        }
    }
    return largest;
}

TEST(Components, ACardLooksAsPaintedAndFollowsItsSizeAndColours) {
    QWidget window;
    window.setAutoFillBackground(true);
    const QColor background = window.palette().color(QPalette::Window);
    QColor fill(20, 90, 200, 60);
    const QColor border(10, 10, 10, 120);
    // The look holds functions and not colours, so the card asks for its fill again when it
    // paints. The lambdas refer to the local variables, which is why assigning to fill below and
    // calling update() is enough to recolour the card.
    auto* card = new CardFrame(
        {10, [&fill] { return fill; }, [&border] { return border; }, 1, BorderPlacement::onOutline}, &window);
    viewTest::present(&window, QSize(420, 320));

    // The card as paintCard draws it straight onto the window's background.
    auto painted = [&] {
        // Reads the card's geometry and the fill when it is called, so each round gets a fresh
        // reference for the current place and colour.
        QImage expected(window.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(background);
        QPainter painter(&expected);
        paintCard(painter, QRectF(card->geometry()), 10, fill, border, 1, BorderPlacement::onOutline);
        return expected;
    };
    // The card goes from large to small and then to narrow and tall, each time in a translucent
    // and an opaque colour, so a picture kept from an earlier size or look would show up as a
    // difference.
    for (const QRect& place : {QRect(10, 10, 400, 300), QRect(30, 40, 180, 120), QRect(5, 5, 60, 300)}) {
        for (const QColor& colour : {QColor(20, 90, 200, 60), QColor(200, 40, 40, 255)}) {
            fill = colour;
            card->setGeometry(place);
            card->update();
            const QImage shown =
                viewTest::picture(&window).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_LE(largestDifference(shown, painted()), 2)
                << place.width() << "x" << place.height() << " in " << colour.name().toStdString();
        }
    }
}

// How two pictures of one size and format differ: the pixels whose stored (premultiplied) channels
// differ at all, by more than one level, and the first few of those with both values.
struct PictureDifference {
    int pixels = 0;
    int beyondOneLevel = 0;
    std::string first;
};

PictureDifference pictureDifference(const QImage& a, const QImage& b) {
    PictureDifference difference;
    for (int y = 0; y < a.height(); ++y) {
        // Reading the lines as QRgb needs a 32-bit format, and it compares the stored values as
        // they are. pixelColor would divide by alpha first, so at a low alpha one stored level
        // would look like many.
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (left[x] == right[x]) {
                continue;
            }
            ++difference.pixels;
            const int apart = std::max(
                {std::abs(qAlpha(left[x]) - qAlpha(right[x])), std::abs(qRed(left[x]) - qRed(right[x])),
                 std::abs(qGreen(left[x]) - qGreen(right[x])), std::abs(qBlue(left[x]) - qBlue(right[x]))});
            difference.beyondOneLevel += apart > 1 ? 1 : 0;
            // Only the first four pixels are written out, as position and two eight-digit hex
            // values, which keeps a failure message short.
            if (difference.pixels <= 4) {
                difference.first += QStringLiteral("(%1,%2) %3 not %4; ")
                                        .arg(x)
                                        .arg(y)
                                        .arg(left[x], 8, 16, QLatin1Char('0'))
                                        .arg(right[x], 8, 16, QLatin1Char('0'))
                                        .toStdString();
            }
        }
    }
    return difference;
}

// A card drawn from its kept picture has every pixel of the card drawn whole, at any size, look and
// whole pixel ratio; small cards and fractional ratios keep a picture of the whole card. Where the
// curve meets a straight edge Qt's own drawing of a whole card differs by one level from one height
// to the next, so a few such pixels may differ by one level.
TEST(Components, AKeptCardPictureDrawsEveryPixelOfTheWholeCard) {
    struct Case {
        const char* name;
        CardLook look;
    };
    // The looks cover both border placements, no border at all (an invalid colour with width 0), a
    // fractional radius and a radius of 0.
    const Case looks[] = {
        {"section", {10, QColor(240, 240, 244), QColor(0, 0, 0, 30), 1, BorderPlacement::onOutline}},
        {"tinted tile", {10, QColor(20, 90, 200, 12), QColor(20, 90, 200, 41), 1, BorderPlacement::inside}},
        {"square", {8, QColor(200, 120, 20, 26), QColor(), 0, BorderPlacement::inside}},
        {"lamp", {6, QColor(0, 0, 0, 9), QColor(), 0, BorderPlacement::inside}},
        {"thick border",
         {12.5, QColor(30, 160, 60, 200), QColor(10, 10, 10, 255), 3, BorderPlacement::onOutline}},
        {"square corners", {0, QColor(30, 30, 30, 128), QColor(250, 0, 0, 128), 1, BorderPlacement::inside}},
    };
    // The sizes run from cards with long straight edges to ones smaller than two corners: at a
    // radius of 10 the corners need 20 pixels, and 13 by 13 has less in both directions.
    const QSize sizes[] = {{870, 420}, {161, 120}, {32, 32}, {90, 27}, {40, 500}, {13, 13}};
    for (const Case& c : looks) {
        for (const QSize size : sizes) {
            for (const qreal ratio : {1.0, 2.0, 1.5}) {
                // Rounded up so that a partly covered last pixel has room: 161 * 1.5 = 241.5 gives
                // 242.
                const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                                   static_cast<int>(std::ceil(size.height() * ratio)));
                QImage whole(pixels, QImage::Format_ARGB32_Premultiplied);
                // Set before painting, so the painter works in the card's logical units and scales
                // them to the image's pixels.
                whole.setDevicePixelRatio(ratio);
                whole.fill(Qt::transparent);
                {
                    // The inner block ends the painter before the image is read for the
                    // comparison.
                    QPainter painter(&whole);
                    paintCard(painter, QRectF(QPointF(0, 0), QSizeF(size)), c.look.radius, c.look.fill,
                              c.look.border, c.look.lineWidth, c.look.placement);
                }
                QImage kept(pixels, QImage::Format_ARGB32_Premultiplied);
                kept.setDevicePixelRatio(ratio);
                kept.fill(Qt::transparent);
                // A new picture for each case, so nothing kept from another size, ratio or look
                // can take part.
                CardPicture picture;
                {
                    QPainter painter(&kept);
                    picture.draw(painter, size, ratio, c.look);
                }
                // The large cards are put together from the corners; never at a fractional ratio.
                if (size == QSize(870, 420) || ratio == 1.5) {
                    // At 1.0 and 2.0 the 870 by 420 card must be sliced, and at 1.5 no size may
                    // be. For the smaller sizes at whole ratios either way is accepted, as long as
                    // the pixels agree.
                    EXPECT_EQ(picture.isSliced(), ratio != 1.5) << c.name << " at " << ratio;
                }
                const PictureDifference difference = pictureDifference(kept, whole);
                // At most the two ends of each of the four curves.
                EXPECT_LE(difference.pixels, 8) << c.name << " " << size.width() << "x" << size.height()
                                                << " at " << ratio << ": " << difference.first;
                EXPECT_EQ(difference.beyondOneLevel, 0)
                    << c.name << " " << size.width() << "x" << size.height() << " at " << ratio << ": "
                    << difference.first;
            }
        }
    }
}
