/*
 * Follows one registered window through opening, reopening, closing and opening again, counting
 * factory calls to tell a reused window from a new one.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "AppTestApplication.h"
#include "app/WindowRegistry.h"

TEST(WindowRegistry, OpeningAnOpenWindowBringsItForwardInsteadOfMakingASecond) {
    appTestApplication();
    WindowRegistry registry;
    int made = 0;
    registry.add("tessarine-about", [&] {
        ++made;
        auto* window = new QWidget;
        // Makes close() schedule the widget's deletion instead of only hiding it.
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    QWidget* first = registry.open("tessarine-about");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(registry.open("tessarine-about"), first);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(registry.anyVisibleExcept("tessarine-main"));
    EXPECT_FALSE(registry.anyVisibleExcept("tessarine-about"));

    // Closed and deleted: the next open makes a new one.
    first->close();
    // No event loop runs here, so the deferred deletion must be delivered by hand before the
    // registry is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(registry.window("tessarine-about"), nullptr);
    QWidget* second = registry.open("tessarine-about");
    EXPECT_EQ(made, 2);
    EXPECT_EQ(registry.open("unknown"), nullptr);
    // Never closed, so nothing else in the test deletes it.
    delete second;
}
