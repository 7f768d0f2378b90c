#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The "Personal" badge of personal rows (a lock and the word), on shelf cards and in the table.
namespace personalBadge {

QString text();
// Its size in `font` (caption 2): the lock, a small gap, the word.
QSizeF size(const QFont& font);
// Draws it with its top left corner at `topLeft`, in `ink`.
void paint(QPainter& painter, QPointF topLeft, const QFont& font, const QColor& ink);

} // namespace personalBadge
