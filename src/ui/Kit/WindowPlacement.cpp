/*
 * Works out a window's corner in two steps: topLeft picks a remembered or a centred position, and
 * inside then shifts it onto the available area.
 */
#include "ui/Kit/WindowPlacement.h"

#include <algorithm>

namespace windowPlacement {

namespace {

QPoint inside(QPoint corner, QSize frame, QRect available) {
    if (available.isEmpty()) {
        return corner;
    }
    // A window larger than the area keeps its top-left corner on it.
    const int x = std::max(available.left(), std::min(corner.x(), available.right() + 1 - frame.width()));
    // QRect::bottom() is top + height - 1, hence the + 1: in an area 1000 high from 0, a 300 high
    // frame starts at 700 at the lowest.
    const int y = std::max(available.top(), std::min(corner.y(), available.bottom() + 1 - frame.height()));
    return {x, y};
}

} // namespace

QPoint topLeft(QSize frame, QRect anchor, QRect available, std::optional<QPoint> leftAt) {
    // Any overlap is enough to keep the remembered corner.
    if (leftAt && (available.isEmpty() || available.intersects(QRect(*leftAt, frame)))) {
        return inside(*leftAt, frame, available);
    }
    const QRect over = !anchor.isEmpty() ? anchor : available;
    if (over.isEmpty()) {
        return leftAt.value_or(QPoint());
    }
    const QPoint centred(over.left() + (over.width() - frame.width()) / 2,
                         over.top() + (over.height() - frame.height()) / 2);
    return inside(centred, frame, available);
}

} // namespace windowPlacement
