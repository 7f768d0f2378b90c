#include <gtest/gtest.h>

#include "ui/Library/Browser/ShelfLayout.h"

TEST(ShelfLayout, ColumnsAreAdaptiveFrom155To215) {
    struct Case {
        double width;
        int columns;
        double columnWidth;
    };
    // The room is the width less 16 on each side.
    const Case cases[] = {
        {100, 1, 68},  // narrower than one column: one column of what there is
        {187, 1, 155}, // exactly one narrowest column
        {359, 1, 215}, // not yet room for two: one column, at most 215 wide
        {360, 2, 155}, // 155 + 18 + 155
        {500, 2, 215}, // two columns capped at 215
        {730, 4, 161}, // (698 - 54) / 4
    };
    for (const Case& c : cases) {
        const ShelfLayout layout(c.width, 250, 20, {10}, false);
        EXPECT_EQ(layout.columns(), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(layout.columnWidth(), c.columnWidth) << c.width;
    }
}

TEST(ShelfLayout, TwoHeadedSectionsStackWithTheirGrids) {
    // Two columns; 3 personal cards (2 rows) and 1 catalog card.
    const ShelfLayout layout(500, 250, 20, {3, 1}, true);
    EXPECT_EQ(layout.count(), 4u);
    EXPECT_EQ(layout.headingRect(0), QRectF(16, 16, 448, 20));
    EXPECT_EQ(layout.cardRect(0), QRectF(16, 54, 215, 250));
    EXPECT_EQ(layout.cardRect(1), QRectF(249, 54, 215, 250));
    EXPECT_EQ(layout.cardRect(2), QRectF(16, 54 + 272, 215, 250));
    const double catalogHeading = 54 + 272 + 250 + 18;
    EXPECT_EQ(layout.headingRect(1), QRectF(16, catalogHeading, 448, 20));
    EXPECT_EQ(layout.cardRect(3), QRectF(16, catalogHeading + 38, 215, 250));
    EXPECT_DOUBLE_EQ(layout.height(), catalogHeading + 38 + 250 + 16);
    // One section without a heading.
    const ShelfLayout plain(500, 250, 20, {3}, false);
    EXPECT_TRUE(plain.headingRect(0).isEmpty());
    EXPECT_EQ(plain.cardRect(0), QRectF(16, 16, 215, 250));
    EXPECT_DOUBLE_EQ(plain.height(), 16 + 250 + 22 + 250 + 16);
    EXPECT_DOUBLE_EQ(ShelfLayout(500, 250, 20, {0}, false).height(), 32);
}

TEST(ShelfLayout, OnlyTheCardsThatMeetABandAreListed) {
    // 4 columns of rows 250 high, 22 apart: row r spans 16 + 272 r to 266 + 272 r.
    const ShelfLayout layout(730, 250, 20, {5000}, false);
    EXPECT_EQ(layout.cardsBetween(0, 10), (std::vector<std::size_t>{}));
    EXPECT_EQ(layout.cardsBetween(0, 100), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(layout.cardsBetween(270, 280), (std::vector<std::size_t>{})); // the gap between rows
    EXPECT_EQ(layout.cardsBetween(200, 300), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    const std::vector<std::size_t> end = layout.cardsBetween(layout.height() - 100, layout.height());
    EXPECT_EQ(end, (std::vector<std::size_t>{4996, 4997, 4998, 4999}));
}
