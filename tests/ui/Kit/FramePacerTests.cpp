// A refresh paced to a frame rate: a change after a quiet interval is shown at the end of its turn
// with the turn's others; changes within the interval after it are shown together when it ends.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/Kit/FramePacer.h"

TEST(FramePacer, RunsOnceATurnThenOnceAnInterval) {
    QObject owner;
    int refreshes = 0;
    // One refresh a second: the changes below certainly fall within one interval.
    FramePacer pacer(
        &owner, [&] { ++refreshes; }, 1);

    for (int i = 0; i < 3; ++i) {
        pacer.changed();
    }
    EXPECT_TRUE(pacer.isPending());
    EXPECT_EQ(refreshes, 0) << "the refresh waits for the end of the turn";
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(pacer.isPending());

    for (int i = 0; i < 50; ++i) {
        pacer.changed();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(refreshes, 1) << "changes within the interval wait for its end";
    EXPECT_TRUE(pacer.isPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pacer.isPending(); }, 5000));
    EXPECT_EQ(refreshes, 2);
}

TEST(FramePacer, FlushRunsAPendingRefreshAtOnceAndOnlyThen) {
    QObject owner;
    int refreshes = 0;
    FramePacer pacer(
        &owner, [&] { ++refreshes; }, 1);
    pacer.flush();
    EXPECT_EQ(refreshes, 0);
    pacer.changed();
    pacer.flush();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(pacer.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
}
