// A widget whose content changes faster than its repaint rate holds its drawing for the rest of
// the interval and then repaints once; a change after a quiet interval is drawn as usual.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "ui/Kit/RepaintPacer.h"

TEST(RepaintPacer, HoldsDrawingWithinAnIntervalThenRepaintsOnce) {
    QLabel label;
    viewTest::present(&label, QSize(200, 40));
    // One repaint a second: the changes below certainly fall within one interval.
    RepaintPacer pacer(&label, 1);

    for (int i = 0; i < 3; ++i) {
        label.setText(QStringLiteral("first %1").arg(i));
        pacer.changed();
    }
    EXPECT_FALSE(pacer.isHolding())
        << "a change after a quiet interval is drawn at once, with its turn's others";
    EXPECT_TRUE(label.updatesEnabled());
    QCoreApplication::processEvents(); // the next turn

    for (int i = 0; i < 50; ++i) {
        label.setText(QStringLiteral("change %1").arg(i));
        pacer.changed();
    }
    EXPECT_TRUE(pacer.isHolding());
    EXPECT_FALSE(label.updatesEnabled());
    EXPECT_EQ(label.text(), QStringLiteral("change 49")) << "the content itself changes at once";

    EXPECT_TRUE(QTest::qWaitFor([&] { return !pacer.isHolding(); }, 5000));
    EXPECT_TRUE(label.updatesEnabled());
}

TEST(RepaintPacer, AHiddenWidgetIsNeverHeld) {
    QLabel label;
    RepaintPacer pacer(&label, 1);
    for (int i = 0; i < 3; ++i) {
        pacer.changed();
    }
    EXPECT_FALSE(pacer.isHolding());
    EXPECT_TRUE(label.updatesEnabled());
}
