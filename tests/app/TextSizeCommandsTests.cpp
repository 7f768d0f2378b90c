/*
 * Checks, from a table of stored text scales, which size commands are enabled and which scale the
 * bigger and smaller ones store.
 */
#include <gtest/gtest.h>

#include "app/TextSizeCommands.h"

TEST(TextSizeCommands, EachCommandMovesOneStepFromTheNearestStepAndStopsAtTheEnds) {
    // A stored 1.52 counts as 1.45, so its neighbours are 1.6 and 1.3; the midpoints 1.075 and 1.7
    // count as the lower step.
    const struct {
        double stored;
        bool bigger, smaller, actual;
        // At an end the disabled command still holds the end step, 1.8 or 1.0.
        double storesBigger, storesSmaller;
    } cases[] = {
        {1.52, true, true, true, 1.6, 1.3},   {1.8, false, true, true, 1.8, 1.6},
        {1.9, false, true, true, 1.8, 1.6},   {1.0, true, false, false, 1.15, 1.0},
        {0.5, true, false, false, 1.15, 1.0}, {1.075, true, false, false, 1.15, 1.0},
        {1.7, true, true, true, 1.8, 1.45},   {1.2, true, true, true, 1.3, 1.0},
    };
    for (const auto& c : cases) {
        const auto commands = TextSizeCommands::forStoredScale(c.stored);
        EXPECT_EQ(commands.biggerEnabled, c.bigger) << c.stored;
        EXPECT_EQ(commands.smallerEnabled, c.smaller) << c.stored;
        EXPECT_EQ(commands.actualSizeEnabled, c.actual) << c.stored;
        EXPECT_DOUBLE_EQ(commands.bigger, c.storesBigger) << c.stored;
        EXPECT_DOUBLE_EQ(commands.smaller, c.storesSmaller) << c.stored;
    }
}
