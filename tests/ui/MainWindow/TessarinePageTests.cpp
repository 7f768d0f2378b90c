/*
 * Checks the page list behind the tabs, then draws the tabs and the presentation bar to see that
 * their colours follow the application palette. The drawing test judges real pixels:
 * lightnessRange measures a control inside a picture of its parent, and the limits tell text from
 * ground in either appearance. The palette is shared by the whole application, so the test puts
 * the previous one back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/MainWindow/PresentationBar.h"
#include "ui/MainWindow/TessarinePage.h"
#include "ui/MainWindow/TessarinePageTabs.h"

TEST(TessarinePage, ListsFivePagesInTabOrderWithTitlesSymbolsAndBadges) {
    const struct {
        const char* title;
        const char* symbol;
        const char* badge;
    } expected[] = {
        {"Virtual Disks", "externaldrive", "TessarineDisks"},
        {"Virtual Windows", "terminal", "TessarineTerminal"},
        {"Printer", "printer", "TessarinePrinter"},
        {"MIDI", "pianokeys", "TessarineMIDI"},
        {"Diagnostics", "waveform.path.ecg", "TessarineDiagnostics"},
    };
    // The loop indexes expected by the page count, so a page added to one list and not the other
    // must end the test here.
    ASSERT_EQ(TessarinePages::all.size(), std::size(expected));
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const TessarinePage page = TessarinePages::all[i];
        EXPECT_EQ(TessarinePages::title(page), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(TessarinePages::symbol(page), QString::fromUtf8(expected[i].symbol));
        EXPECT_EQ(TessarinePages::badge(page), QString::fromUtf8(expected[i].badge));
        // Title and page must convert both ways, which would fail if two pages shared a title.
        EXPECT_EQ(TessarinePages::fromTitle(TessarinePages::title(page)), page);
    }
    // The lookup is case-sensitive, and an empty title yields no page instead of a default one.
    EXPECT_FALSE(TessarinePages::fromTitle(QStringLiteral("virtual disks")));
    EXPECT_FALSE(TessarinePages::fromTitle(QString()));
}

namespace {

// The lightest and the darkest pixel lightness inside a child widget, as drawn in its parent.
std::pair<int, int> lightnessRange(QWidget* root, QWidget* child) {
    const QImage image = viewTest::picture(root);
    const QRect area(child->mapTo(root, QPoint(0, 0)), child->size());
    // Both start at the opposite end of the 0 to 255 scale, so the first pixel read replaces them.
    int lightest = 0;
    int darkest = 255;
    // Two pixels are left out on each side to keep borders out of the measure. QRect::bottom is
    // the last row inside: for top 10 and height 30 it is 39, and the loop covers 12 to 37.
    for (int y = area.top() + 2; y < area.bottom() - 1; ++y) {
        for (int x = area.left() + 2; x < area.right() - 1; ++x) {
            const int lightness = QColor(image.pixel(x, y)).lightness();
            lightest = std::max(lightest, lightness);
            darkest = std::min(darkest, lightness);
        }
    }
    return {lightest, darkest};
}

} // namespace

// Switched to the dark appearance while shown, the unselected tabs and the unchosen segment draw
// light text on their dark ground (they kept the light appearance's dark text before), and back.
TEST(PageTabsAndPresentationSegments, FollowAnAppearanceChange) {
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(lightPalette());
    QWidget root;
    root.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&root);
    auto* bar = new PresentationBar;
    // Choosing full makes the system segment the unchosen one that is measured below.
    bar->setPresentation(TessarinePresentation::full);
    auto* tabs = new TessarinePageTabs;
    column->addWidget(bar);
    column->addWidget(tabs);
    viewTest::present(&root, QSize(900, 140));
    QWidget* unselectedTab = tabs->tab(TessarinePage::printer);
    QWidget* unchosen = bar->choice(TessarinePresentation::system);

    // The controls are built under the light palette, so the first round is a real change; ending
    // on dark gives the screenshot after the loop its appearance.
    for (const bool dark : {true, false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        // Let pending palette and repaint events run before the pixels are read.
        viewTest::settle();
        for (QWidget* control : {unselectedTab, unchosen}) {
            const auto [lightest, darkest] = lightnessRange(&root, control);
            if (dark) {
                // In dark the lightest pixel belongs to the text and the darkest to the ground; in
                // light the roles swap, so both ends are checked each time.
                EXPECT_GT(lightest, 200) << control->objectName().toStdString() << ": text stays dark";
                EXPECT_LT(darkest, 80) << control->objectName().toStdString();
            } else {
                EXPECT_LT(darkest, 60) << control->objectName().toStdString() << ": text stays light";
                EXPECT_GT(lightest, 200) << control->objectName().toStdString();
            }
        }
    }
    viewTest::screenshot(&root, "page-tabs-dark");
    QApplication::setPalette(previous);
}
