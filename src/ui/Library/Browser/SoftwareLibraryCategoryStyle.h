#pragma once

#include <QColor>
#include <QString>

// The symbol and tint of a software category, matched by exact, case-sensitive name: the artwork
// tile's placeholder and the sidebar's category rows use them. Any other name gets the shelf symbol
// and the secondary tint.
namespace SoftwareLibraryCategoryStyle {

// The named colours a category can take; `secondary` is the current appearance's secondary ink.
enum class Tint { indigo, blue, purple, teal, orange, secondary };

QString symbol(const QString& category);
Tint tint(const QString& category);
// The colour of a tint now (the system colours are fixed; `secondary` follows the appearance).
QColor colour(Tint tint);

} // namespace SoftwareLibraryCategoryStyle
