#include <gtest/gtest.h>

#include "ui/Kit/WindowPlacement.h"

// Where a secondary window opens: centred over the main window the first time, where it was left
// afterwards, and always on the screen's available area.
TEST(WindowPlacement, CentredOverTheMainWindowThenWhereLeftAndKeptOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect mainWindow(200, 100, 1180, 760);
    struct Case {
        const char* what;
        QSize frame;
        QRect anchor;
        std::optional<QPoint> leftAt;
        QPoint expected;
    };
    const Case cases[] = {
        {"centred over the main window", {660, 460}, mainWindow, std::nullopt, {460, 250}},
        {"larger than the main window, still centred", {1300, 800}, mainWindow, std::nullopt, {140, 80}},
        {"main window near the right edge: kept on the screen",
         {660, 460},
         {1500, 600, 800, 400},
         std::nullopt,
         {1260, 570}},
        {"without a main window: centred on the screen", {520, 400}, {}, std::nullopt, {700, 340}},
        {"where the user left it", {660, 460}, mainWindow, QPoint(40, 700), {40, 620}},
        {"left where no screen is any more: centred again",
         {660, 460},
         mainWindow,
         QPoint(4000, 3000),
         {460, 250}},
        {"larger than the screen: its top-left corner on it", {2400, 1400}, mainWindow, std::nullopt, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowPlacement::topLeft(c.frame, c.anchor, screen, c.leftAt), c.expected) << c.what;
    }
    // Without a known screen area nothing limits the place.
    EXPECT_EQ(windowPlacement::topLeft({100, 100}, {0, 0, 300, 300}, {}, std::nullopt), QPoint(100, 100));
}
