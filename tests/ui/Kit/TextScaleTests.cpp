/*
 * Pins down how text grows with a window's scale, first as plain arithmetic and then on live
 * widgets. The first four tests cover the steps, the font sizes and the control sizes without any
 * widget. The others set a scale on a root widget and read fonts and icon sizes from the widgets
 * below it, before and after they join and when the scale changes. Expected sizes are the base
 * size times the scale, rounded to whole pixels, so a changed base size or step means working the
 * tables out again.
 */
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "ViewTestSupport.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TessarineTextScale.h"
#include "ui/Kit/TextRoles.h"

namespace {

// 1.2 lies 0.05 from 1.15 and 0.1 from 1.3, so it becomes 1.15; 1.7 lies midway between 1.6 and
// 1.8 and becomes 1.6. Values beyond the ends take the end step, and a NaN, which compares as
// false with every step, must still come out as 1.0.
TEST(TextScale, ClampsToTheNearestStepAndTiesKeepTheSmallerStep) {
    const struct {
        double value;
        double step;
    } cases[] = {{1.2, 1.15},  {5.0, 1.8}, {0, 1.0},   {-1, 1.0},  {std::nan(""), 1.0},
                 {1.52, 1.45}, {1.0, 1.0}, {1.7, 1.6}, {1.79, 1.8}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TessarineTextScale::clamped(c.value), c.step) << c.value;
    }
}

TEST(TextScale, StepsUpAndDownFromTheNearestStepAndStopsAtTheEnds) {
    const struct {
        double value;
        double larger;
        double smaller;
    } cases[] = {{1.8, 1.8, 1.6},  {1.0, 1.15, 1.0}, {1.2, 1.3, 1.0},
                 {1.7, 1.8, 1.45}, {99, 1.8, 1.6},   {-3, 1.15, 1.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TessarineTextScale::largerThan(c.value), c.larger) << c.value;
        EXPECT_DOUBLE_EQ(TessarineTextScale::smallerThan(c.value), c.smaller) << c.value;
    }
}

// For base 13 the products are 13, 14.95, 16.9, 18.85, 20.8 and 23.4, which round to the row's 13,
// 15, 17, 19, 21 and 23.
TEST(TextScale, FontSizesOverTheSixStepsRoundHalvesAwayFromZero) {
    const struct {
        double base;
        std::array<int, 6> sizes;
    } cases[] = {{13, {13, 15, 17, 19, 21, 23}},
                 {12, {12, 14, 16, 17, 19, 22}},
                 {11, {11, 13, 14, 16, 18, 20}},
                 {17, {17, 20, 22, 25, 27, 31}}};
    for (const auto& c : cases) {
        // The loop runs over the steps and uses the same index in sizes, so a new step needs a new
        // column in every row.
        for (size_t i = 0; i < TessarineTextScale::steps.size(); ++i) {
            EXPECT_EQ(scaledPointSize(c.base, TessarineTextScale::steps[i]), c.sizes[i])
                << c.base << " at " << TessarineTextScale::steps[i];
            // The font must carry the same number as its pixel size; a font set in pixels has no
            // point size to compare.
            EXPECT_EQ(scaledFont(c.base, QFont::Normal, FontDesign::standard, TessarineTextScale::steps[i])
                          .pixelSize(),
                      c.sizes[i]);
        }
    }
}

// Places run mini, small, regular, large, extraLarge. At 1.6 mini moves two places to regular and
// small to large, while large has only one place left and stops at extraLarge.
TEST(TextScale, ControlSizesRiseOnePlaceFrom1_3AndTwoFrom1_6AndStopAtExtraLarge) {
    using CS = ControlSize;
    const struct {
        CS base;
        double scale;
        CS shown;
    } cases[] = {{CS::regular, 1.0, CS::regular},  {CS::regular, 1.15, CS::regular},
                 {CS::regular, 1.3, CS::large},    {CS::small, 1.45, CS::regular},
                 {CS::large, 1.6, CS::extraLarge}, {CS::small, 1.6, CS::large},
                 {CS::mini, 1.6, CS::regular},     {CS::extraLarge, 1.8, CS::extraLarge}};
    for (const auto& c : cases) {
        EXPECT_EQ(scaledControlSize(c.base, c.scale), c.shown)
            << static_cast<int>(c.base) << " at " << c.scale;
    }
}

TEST(TextScale, ScaledFontsFollowTheWindowRootAlsoWhenTheyJoinLater) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* early = new QLabel(QStringLiteral("early"));
    tsFont(early, 13, QFont::DemiBold);
    layout->addWidget(early);
    // The label is already under the root here, so it must change at once: 13 × 1.3 = 16.9, shown
    // as 17.
    setTextScale(&root, 1.3);
    EXPECT_EQ(early->font().pixelSize(), 17);
    EXPECT_EQ(early->font().weight(), QFont::DemiBold);

    // A label made apart and put into a container that joins the window later.
    auto* container = new QWidget();
    auto* late = new QLabel(QStringLiteral("late"), container);
    // The container has no parent yet, so no scale reaches the label and it keeps its base size of
    // 12. Once inside the window it becomes 12 × 1.3 = 15.6, shown as 16.
    tsFont(late, 12, QFont::Normal);
    EXPECT_EQ(late->font().pixelSize(), 12);
    layout->addWidget(container);
    viewTest::present(&root);
    EXPECT_EQ(late->font().pixelSize(), 16);

    // Sizes are worked out from the base and not from the size shown before: 13 gives 23.4 and 12
    // gives 21.6, so 23 and 22.
    setTextScale(&root, 1.8);
    EXPECT_EQ(early->font().pixelSize(), 23);
    EXPECT_EQ(late->font().pixelSize(), 22);
    EXPECT_DOUBLE_EQ(textScale(late), 1.8);
    // A widget in a window where no scale was set reports the normal scale.
    QWidget alone;
    EXPECT_DOUBLE_EQ(textScale(&alone), 1.0);
}

// A text role follows the window's scale; a fixed one keeps its normal size at every scale, also
// when it joins a scaled window later, until it is given a following role again.
TEST(TextScale, FixedTextRolesKeepTheirSizeAtEveryScale) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* follows = new QLabel(QStringLiteral("follows"));
    setTextRole(follows, TextRole::headline);
    auto* fixed = new QLabel(QStringLiteral("fixed"));
    setFixedTextRole(fixed, TextRole::caption, FontDesign::standard, QFont::DemiBold);
    layout->addWidget(follows);
    layout->addWidget(fixed);
    setTextScale(&root, 1.8);
    viewTest::present(&root);
    EXPECT_EQ(follows->font().pixelSize(), 23);
    // The base size is the one before scaling, 13, although the label now shows 23.
    EXPECT_EQ(scaledBaseSize(follows), std::optional<double>(13));
    EXPECT_EQ(fixed->font().pixelSize(), 10);
    EXPECT_EQ(fixed->font().weight(), QFont::DemiBold);
    EXPECT_TRUE(hasFixedFont(fixed));
    EXPECT_EQ(scaledBaseSize(fixed), std::nullopt) << "a fixed text does not follow the scale";

    // This label joins while the window is at 1.8 and then sees a change to 1.45; a following
    // callout would show 17 there, the fixed one stays at 12.
    auto* late = new QLabel(QStringLiteral("late"));
    setFixedTextRole(late, TextRole::callout);
    layout->addWidget(late);
    setTextScale(&root, 1.45);
    EXPECT_EQ(late->font().pixelSize(), 12);
    EXPECT_EQ(fixed->font().pixelSize(), 10);

    // A following role takes up the window's current scale at once, with no new call to
    // setTextScale(): 10 × 1.45 = 14.5, and the half rounds up to 15.
    setTextRole(fixed, TextRole::caption);
    EXPECT_FALSE(hasFixedFont(fixed));
    EXPECT_EQ(fixed->font().pixelSize(), 15);
}

// Labels made with a role, symbols drawn as text and the fonts a widget draws with all follow the
// window's scale from the role's base size; a weight given replaces the role's own.
TEST(TextScale, RoleLabelsSymbolsAndDrawnFontsFollowTheScale) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    QLabel* title =
        makeTextLabel(QStringLiteral("title"), TextRole::title2, TextStyle::secondary, nullptr, QFont::Bold);
    SteadyLabel* figure = makeSteadyLabel(QStringLiteral("42"), TextRole::figure, TextStyle::primary);
    auto* symbol = new QLabel(QStringLiteral("*"));
    setSymbolSize(symbol, SymbolSize::large);
    auto* smallSymbol = new QLabel(QStringLiteral("*"));
    setSymbolSize(smallSymbol, SymbolSize::small);
    // The casts give the list one type, which the loop needs, as the pointers are to different
    // classes.
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(figure),
                            static_cast<QWidget*>(symbol), static_cast<QWidget*>(smallSymbol)}) {
        layout->addWidget(widget);
    }
    setTextScale(&root, 1.8);
    viewTest::present(&root);
    struct Case {
        QWidget* widget;
        double base;
        int pixels;
        QFont::Weight weight;
    };
    // At 1.8 the bases 17, 20, 28 and 16 give 30.6, 36, 50.4 and 28.8. Only the title was given a
    // weight; the figure shows the DemiBold of its role.
    for (const Case& c : {Case{title, 17, 31, QFont::Bold}, Case{figure, 20, 36, QFont::DemiBold},
                          Case{symbol, 28, 50, QFont::Normal}, Case{smallSymbol, 16, 29, QFont::Normal}}) {
        EXPECT_EQ(scaledBaseSize(c.widget), std::optional<double>(c.base)) << c.base;
        EXPECT_EQ(c.widget->font().pixelSize(), c.pixels) << c.base;
        EXPECT_EQ(c.widget->font().weight(), c.weight) << c.base;
    }
    // The secondary style is a palette role and not a colour set on the label, so it follows a
    // change of palette. Plain text format means markup in a text is shown as written.
    EXPECT_EQ(title->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    // A font for drawing has no widget to take the scale from, so the caller passes it in.
    const QFont drawn = roleFont(TextRole::callout, 1.45, FontDesign::monospaced, QFont::Medium);
    EXPECT_EQ(drawn, scaledFont(12, QFont::Medium, FontDesign::monospaced, 1.45));
    EXPECT_EQ(roleFont(TextRole::headline, 1.0).weight(), QFont::DemiBold);
}

// The symbols buttons and tabs draw beside their texts grow with the text size where their text
// does, from the style's side or the one the view gave, and keep the normal size where the text is
// fixed or set to a literal size; a live change of the scale reaches them.

TEST(TextScale, SymbolsBesideTextsFollowTheScaleWhereTheirTextDoes) {
    QWidget root;
    // The first button and the tab bar set no font of their own and take this one from the root.
    setTextRole(&root, TextRole::body);
    auto* layout = new QVBoxLayout(&root);
    const QIcon icon = TessarineSymbols::icon(QStringLiteral("printer"), QPalette::ButtonText);
    auto* inherits = new QPushButton(icon, QStringLiteral("inherits"));
    auto* own = new QToolButton;
    own->setIcon(icon);
    setTextRole(own, TextRole::callout);
    auto* toolbar = new QToolButton;
    toolbar->setIcon(icon);
    setSymbolSize(toolbar, SymbolSize::medium);
    auto* control = new QPushButton(icon, QStringLiteral("control"));
    tsControlSize(control, ControlSize::small);
    auto* fixed = new QPushButton(icon, QStringLiteral("fixed"));
    setFixedTextRole(fixed, TextRole::body);
    // Its pixel size is set directly, with no role behind it, so neither its text nor its symbol
    // may change with the scale.
    auto* literal = new QPushButton(icon, QStringLiteral("literal"));
    QFont font = literal->font();
    font.setPixelSize(13);
    literal->setFont(font);
    auto* tabs = new QTabBar;
    tabs->addTab(icon, QStringLiteral("tab"));
    for (QWidget* widget :
         std::initializer_list<QWidget*>{inherits, own, toolbar, control, fixed, literal, tabs}) {
        layout->addWidget(widget);
    }
    viewTest::present(&root);
    struct Case {
        const char* name;
        // The side is a function so that each check reads the icon size of that moment; a stored
        // number would still be the one from before the change.
        std::function<int()> side;
        int atNormal;
        int atLargest;
    };
    // At 1.8 a side of 16 gives 28.8 and one of 18 gives 32.4, so 29 and 32; the fixed and the
    // literal button keep 16.
    const Case cases[] = {
        {"inherits the window's text", [&] { return inherits->iconSize().height(); }, 16, 29},
        {"its own text", [&] { return own->iconSize().height(); }, 16, 29},
        {"a toolbar symbol", [&] { return toolbar->iconSize().height(); }, 18, 32},
        {"a control size", [&] { return control->iconSize().height(); }, 16, 29},
        {"a fixed text", [&] { return fixed->iconSize().height(); }, 16, 16},
        {"a literal font", [&] { return literal->iconSize().height(); }, 16, 16},
        {"a tab", [&] { return tabs->iconSize().height(); }, 16, 29},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.side(), c.atNormal) << c.name;
    }
    setTextScale(&root, 1.8);
    // Qt lays widgets out again through posted events, so the button widths checked below are only
    // up to date after these have run.
    viewTest::settle();
    for (const Case& c : cases) {
        EXPECT_EQ(c.side(), c.atLargest) << c.name;
    }
    // The buttons were laid out again for their larger symbols.
    EXPECT_GE(inherits->width(), inherits->sizeHint().width());
    EXPECT_GE(toolbar->sizeHint().width(), 32);
    // Going back must give exactly the first sizes, with no rounding left over from the larger
    // ones. The icon sizes are read without settling, so they must be right as soon as
    // setTextScale() returns.
    setTextScale(&root, 1.0);
    for (const Case& c : cases) {
        EXPECT_EQ(c.side(), c.atNormal) << c.name;
    }
}

} // namespace
