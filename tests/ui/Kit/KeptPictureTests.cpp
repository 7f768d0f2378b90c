// A kept picture holds what its drawing paints, pixel for pixel, at whole and fractional pixel
// ratios, however tall it is.
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "ui/Kit/CardPainting.h"

namespace {

// Translucent antialiased shapes: a row painted twice or not at all shows.
void drawShapes(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 9, 9);
    painter.fillPath(panel, QColor(20, 90, 200, 70));
    painter.setBrush(QColor(200, 40, 40, 120));
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1.5));
    painter.drawEllipse(QRectF(5.5, 20.25, size.width() - 11.0, size.height() - 60.5));
}

// The largest difference in any stored (premultiplied) channel, alpha included.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            largest = std::max({largest, std::abs(qRed(p[column]) - qRed(q[column])),
                                std::abs(qGreen(p[column]) - qGreen(q[column])),
                                std::abs(qBlue(p[column]) - qBlue(q[column])),
                                std::abs(qAlpha(p[column]) - qAlpha(q[column]))});
        }
    }
    return largest;
}

} // namespace

TEST(KeptPicture, HoldsEveryRowOfItsDrawingOnceAtEveryRatio) {
    const struct {
        QSize size;
        qreal ratio;
    } cases[] = {{{60, 300}, 1.0}, {{60, 300}, 2.0}, {{60, 301}, 1.5}, {{37, 50}, 1.25}, {{10, 7}, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.ratio);
        KeptPicture kept;
        const QPixmap& picture =
            kept.of(c.size, c.ratio, [&c](QPainter& painter) { drawShapes(painter, c.size); });
        // The same drawing in one go on a like picture.
        QPixmap whole(picture.size());
        whole.setDevicePixelRatio(c.ratio);
        whole.fill(Qt::transparent);
        {
            QPainter painter(&whole);
            drawShapes(painter, c.size);
        }
        ASSERT_EQ(picture.size(), whole.size());
        EXPECT_EQ(picture.devicePixelRatio(), c.ratio);
        EXPECT_LE(largestDifference(picture.toImage(), whole.toImage()), 1);
    }
}
