#include <gtest/gtest.h>

#include "ui/Library/Manual/ManualPdfGeometry.h"

namespace {

// Three Letter pages at 1 pixel per point, unzoomed: 612 x 792 each, 6 pixels of margin, 3 between.
manualPdfGeometry::Layout threePages() {
    manualPdfGeometry::Settings settings;
    settings.fitsPage = false;
    return manualPdfGeometry::layout({QSizeF(612, 792), QSizeF(612, 792), QSizeF(612, 792)}, QSize(700, 500),
                                     settings);
}

} // namespace

TEST(ManualPdfGeometry, TheVisibleAreaMeetsOnlyThePagesItCovers) {
    const manualPdfGeometry::Layout layout = threePages();
    ASSERT_EQ(layout.pages[1].top(), 6 + 792 + 3);
    struct Case {
        QRect area;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {QRect(0, 0, 700, 500), {0}},
        {QRect(0, 500, 700, 500), {0, 1}},   // the end of the first page and the top of the second
        {QRect(0, 798, 700, 3), {}},         // only the spacing between two pages
        {QRect(0, 1700, 700, 500), {2}},     // the last page and the margin below it
        {QRect(0, 0, 700, 3000), {0, 1, 2}}, // a view taller than the document
        {QRect(0, 3000, 700, 500), {}},      // past the end
        {QRect(0, 0, 40, 500), {}},          // beside the page (it is centred)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manualPdfGeometry::pagesIn(layout, c.area), c.pages)
            << c.area.top() << "+" << c.area.height() << " x " << c.area.width();
    }
    EXPECT_TRUE(manualPdfGeometry::pagesIn({}, QRect(0, 0, 100, 100)).empty());
}

TEST(ManualPdfGeometry, APictureIsDrawnForThePagesPixelsWithinTheLargestSide) {
    struct Case {
        QSize shown;
        double ratio;
        QSize box;
    };
    const Case cases[] = {
        {QSize(612, 792), 1.0, QSize(612, 792)},
        {QSize(612, 792), 1.8, QSize(1102, 1426)},
        {QSize(3000, 4000), 2.0, QSize(3072, 4096)}, // kept within 4096, in proportion
        {QSize(5000, 100), 1.0, QSize(4096, 81)},
        {QSize(0, 100), 1.0, QSize()},
        {QSize(100, 100), 0.0, QSize()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manualPdfGeometry::pictureBox(c.shown, c.ratio, 4096), c.box)
            << c.shown.width() << "x" << c.shown.height() << " @" << c.ratio;
    }
}
