// Changes shown at most once a frame: a change after a quiet interval is shown at the end of its
// turn with the turn's others; changes within the interval after it wait for its end, together.
// The pacers below run once a second, so every change here certainly falls within one interval;
// the interval's end is stood in for by flush(), so no test waits for the clock.
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "ui/Kit/FramePacer.h"

TEST(FramePacer, RefreshesOnceATurnThenOnceAnInterval) {
    QObject owner;
    int refreshes = 0;
    FramePacer pacer(
        &owner, [&] { ++refreshes; }, 1);

    pacer.flush();
    EXPECT_EQ(refreshes, 0) << "nothing pending, nothing shown";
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
    pacer.flush();
    EXPECT_EQ(refreshes, 2) << "and are shown together";
    EXPECT_FALSE(pacer.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST(FramePacer, HoldsAWidgetsDrawingWithinAnIntervalThenDrawsItOnce) {
    QLabel label;
    viewTest::present(&label, QSize(200, 40));
    auto* pacer = new FramePacer(&label, 1);

    for (int i = 0; i < 3; ++i) {
        label.setText(QStringLiteral("first %1").arg(i));
        pacer->changed();
    }
    EXPECT_FALSE(pacer->isHoldingDrawing())
        << "a change after a quiet interval is drawn with its turn's others";
    EXPECT_TRUE(label.updatesEnabled());
    QCoreApplication::processEvents();

    for (int i = 0; i < 50; ++i) {
        label.setText(QStringLiteral("change %1").arg(i));
        pacer->changed();
    }
    EXPECT_TRUE(pacer->isHoldingDrawing());
    EXPECT_FALSE(label.updatesEnabled());
    EXPECT_EQ(label.text(), QStringLiteral("change 49")) << "the content itself changes at once";

    pacer->flush();
    EXPECT_FALSE(pacer->isHoldingDrawing());
    EXPECT_TRUE(label.updatesEnabled());
}

TEST(FramePacer, NeverHoldsAHiddenWidget) {
    QLabel label;
    auto* pacer = new FramePacer(&label, 1);
    for (int i = 0; i < 3; ++i) {
        pacer->changed();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(pacer->isHoldingDrawing());
    EXPECT_TRUE(label.updatesEnabled());
}
