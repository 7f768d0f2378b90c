#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

// Where a secondary window (Settings, About, ...) opens.
namespace windowPlacement {

// The top-left corner of a window of the given frame size: where the user left it when that still
// lies on the available screen area, else centred over the anchor window's frame (or over the
// available area without an anchor), moved inside the available area when it would stand out of
// it. An empty available area places without that limit.
QPoint topLeft(QSize frame, QRect anchor, QRect available, std::optional<QPoint> leftAt);

} // namespace windowPlacement
