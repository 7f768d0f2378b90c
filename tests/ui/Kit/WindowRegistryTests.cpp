/*
 * Checks that a registry builds windows on demand from factories registered under an id, returns
 * the open window instead of making a second, and places secondary windows by an anchor window.
 * The secondary windows delete themselves on close, so the next open runs the factory again. That
 * deletion is deferred, so the tests flush it between closing a window and looking it up.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "ui/Kit/WindowRegistry.h"

TEST(WindowRegistry, OpeningAnOpenWindowBringsItForwardInsteadOfMakingASecond) {
    WindowRegistry registry;
    int made = 0;
    registry.add("tessarine-about", [&] {
        ++made;
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    QWidget* first = registry.open("tessarine-about");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(registry.open("tessarine-about"), first);
    EXPECT_EQ(made, 1);
    // The about window is the one window open: leaving out another id still finds it, leaving out
    // its own finds none.
    EXPECT_TRUE(registry.anyVisibleExcept("tessarine-main"));
    EXPECT_FALSE(registry.anyVisibleExcept("tessarine-about"));

    // Closed and deleted: the next open makes a new one.
    first->close();
    // Delete-on-close goes through deleteLater() and no event loop runs here, so the event is sent
    // by hand. `first` dangles from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window("tessarine-about"), nullptr);
    QWidget* second = registry.open("tessarine-about");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(registry.open("unknown"), nullptr);
    delete second;
}

TEST(WindowRegistry, SecondaryWindowsOpenOverTheMainWindowThenWhereTheyWereLeft) {
    WindowRegistry registry;
    registry.setAnchor("tessarine-main");
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    // This window lives on the stack and belongs to the test, so unlike the others it must not be
    // set to delete itself on close.
    registry.add("tessarine-main", [&] { return &main; });
    registry.add("tessarine-about", [] {
        auto* window = new QWidget;
        // Centred over the main window, whose middle is near (400, 280), this size puts the window
        // near (250, 180), well away from the (20, 30) used later.
        window->setFixedSize(300, 200);
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    registry.open("tessarine-main");
    QWidget* about = registry.open("tessarine-about");
    ASSERT_NE(about, nullptr);
    // Centred, to the few pixels a window frame adds.
    EXPECT_LE((about->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 4);

    // Moved by the user and closed (deleted): made anew where it was left.
    about->move(20, 30);
    about->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(registry.window("tessarine-about"), nullptr);
    about = registry.open("tessarine-about");
    EXPECT_EQ(about->pos(), QPoint(20, 30));
    // Hidden and shown again: still there.
    about->hide();
    registry.open("tessarine-about");
    EXPECT_EQ(about->pos(), QPoint(20, 30));
    delete about;
}
