// The application's scroll bars: their colours stand out in both appearances, and a scroll bar is
// drawn with them, flat, in the places the style gives its parts.
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScrollBarLook.h"
#include "ui/Kit/TessarinePalette.h"

using scrollBarLook::Handle;

TEST(ScrollBar, HandleAndArrowsStandOutFromTheGrooveAndTheHandleAnswersThePointer) {
    const struct {
        const char* name;
        QPalette palette;
    } appearances[] = {{"light", lightPalette()}, {"dark", darkPalette()}};
    for (const auto& appearance : appearances) {
        SCOPED_TRACE(appearance.name);
        double previous = 0;
        for (Handle state : {Handle::idle, Handle::hovered, Handle::pressed}) {
            const scrollBarLook::Colours look = scrollBarLook::colours(appearance.palette, state, true);
            const double handle = TessarinePalette::contrastRatio(look.handle, look.groove);
            EXPECT_GE(handle, scrollBarLook::partContrast) << static_cast<int>(state);
            // Under the pointer and while dragged, the handle stands out more.
            EXPECT_GT(handle, previous + 0.3) << static_cast<int>(state);
            previous = handle;
            EXPECT_GE(TessarinePalette::contrastRatio(look.arrow, look.groove), scrollBarLook::partContrast);
            // The groove reads as a track beside the window, its edge as a line.
            EXPECT_NE(look.groove, appearance.palette.color(QPalette::Window));
            EXPECT_GT(TessarinePalette::contrastRatio(look.edge, look.groove), 1.1);
            EXPECT_GT(TessarinePalette::contrastRatio(look.pressedButton, look.groove), 1.1);
        }
        // A disabled bar is faint but still shows where its handle would be.
        const scrollBarLook::Colours off = scrollBarLook::colours(appearance.palette, Handle::idle, false);
        const scrollBarLook::Colours on = scrollBarLook::colours(appearance.palette, Handle::idle, true);
        EXPECT_LT(TessarinePalette::contrastRatio(off.handle, off.groove),
                  TessarinePalette::contrastRatio(on.handle, on.groove));
        EXPECT_GT(TessarinePalette::contrastRatio(off.handle, off.groove), 1.2);
    }
}

namespace {

// The bar drawn at ratio, in device pixels.
QImage drawn(QScrollBar& bar, qreal ratio) {
    QPixmap picture(bar.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::magenta);
    bar.render(&picture);
    return picture.toImage();
}

QRect part(const QScrollBar& bar, QStyle::SubControl control) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    option.subControls = QStyle::SC_All;
    return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
}

QColor at(const QImage& image, QPointF point, qreal ratio) {
    return image.pixelColor((point * ratio).toPoint());
}

} // namespace

// Each part in its colour, at the places the style gives them, in both appearances one after the
// other (the same bar, as after a live switch), at two pixel ratios and both orientations.
TEST(ScrollBar, IsDrawnFlatInItsColoursWhereItsPartsAre) {
    const struct {
        Qt::Orientation orientation;
        QSize size;
        qreal ratio;
    } cases[] = {{Qt::Vertical, {16, 400}, 1.0},
                 {Qt::Vertical, {16, 400}, 2.0},
                 {Qt::Horizontal, {400, 16}, 1.0},
                 {Qt::Horizontal, {400, 16}, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.orientation == Qt::Vertical ? "vertical" : "horizontal") << " at " << c.ratio);
        QScrollBar bar(c.orientation);
        bar.setRange(0, 1000);
        bar.setPageStep(200);
        bar.setValue(300);
        bar.resize(c.size);
        for (const QPalette& palette : {lightPalette(), darkPalette(), lightPalette()}) {
            bar.setPalette(palette);
            const scrollBarLook::Colours look = scrollBarLook::colours(bar.palette(), Handle::idle, true);
            const QImage image = drawn(bar, c.ratio);
            const QRect handle = part(bar, QStyle::SC_ScrollBarSlider);
            const QRect before = part(bar, QStyle::SC_ScrollBarSubPage);
            const QRect up = part(bar, QStyle::SC_ScrollBarSubLine);
            ASSERT_FALSE(handle.isEmpty());
            ASSERT_FALSE(before.isEmpty());
            EXPECT_TRUE(viewTest::near(at(image, QRectF(handle).center(), c.ratio), look.handle, 2));
            // The groove before the handle, away from its edge line.
            const QPointF groove = c.orientation == Qt::Vertical ? QPointF(12, before.center().y())
                                                                 : QPointF(before.center().x(), 12);
            EXPECT_TRUE(viewTest::near(at(image, groove, c.ratio), look.groove, 2));
            const QPointF edge = c.orientation == Qt::Vertical ? QPointF(0.25, before.center().y())
                                                               : QPointF(before.center().x(), 0.25);
            EXPECT_TRUE(viewTest::near(at(image, edge, c.ratio), look.edge, 2));
            // The arrow in the middle of its button.
            ASSERT_FALSE(up.isEmpty());
            EXPECT_TRUE(viewTest::near(at(image, QRectF(up).center(), c.ratio), look.arrow, 24));
            // Nothing left unpainted.
            EXPECT_NE(at(image, QPointF(c.size.width() - 1, c.size.height() - 1), c.ratio),
                      QColor(Qt::magenta));
        }
    }
}
