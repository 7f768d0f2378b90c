/*
 * Looks a category name up in one constant table and returns its symbol name or tint, each lookup
 * bringing its own fallback when no row matches. Turning a tint into a drawable colour is a
 * separate step, so callers can keep the tint and ask for the colour when they paint.
 */
#include "ui/Library/Browser/SoftwareLibraryCategoryStyle.h"

#include <array>

#include "ui/Kit/TessarinePalette.h"

namespace SoftwareLibraryCategoryStyle {

namespace {

struct Row {
    const char* category;
    const char* symbol;
    Tint tint;
};

// The count must equal the rows given. More rows would not compile; fewer would leave rows with a
// null category, which compares equal to an empty name.
constexpr std::array<Row, 13> rows{{
    {"Games", "gamecontroller", Tint::indigo},
    {"Applications", "macwindow", Tint::blue},
    {"Blank Media", "document", Tint::secondary},
    {"Hardware", "airport.extreme", Tint::secondary},
    {"Operating Systems", "desktopcomputer.and.arrow.down", Tint::blue},
    {"Music", "music.note", Tint::purple},
    {"Educational", "graduationcap", Tint::teal},
    {"Programming", "curlybraces", Tint::orange},
    {"Utilities", "wrench.and.screwdriver", Tint::orange},
    {"Pictures", "photo.on.rectangle", Tint::secondary},
    {"Books", "book", Tint::secondary},
    {"Magazines", "book", Tint::secondary},
    {"Demos", "play.rectangle", Tint::secondary},
}};

// The row returned lives in the constant table, so the pointer stays valid; null means no match,
// as for "games" in lower case.
const Row* rowFor(const QString& category) {
    for (const Row& row : rows) {
        if (category == QLatin1String(row.category)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

QString symbol(const QString& category) {
    const Row* row = rowFor(category);
    return QString::fromLatin1(row ? row->symbol : "books.vertical");
}

Tint tint(const QString& category) {
    const Row* row = rowFor(category);
    return row ? row->tint : Tint::secondary;
}

QColor colour(Tint tint) {
    switch (tint) {
    case Tint::indigo:
        return QColor(88, 86, 214);
    case Tint::blue:
        return QColor(0, 122, 255);
    case Tint::purple:
        return QColor(175, 82, 222);
    case Tint::teal:
        return QColor(48, 176, 199);
    case Tint::orange:
        return QColor(255, 149, 0);
    case Tint::secondary:
        break;
    }
    // Read on every call, because this colour changes with the appearance; a stored result would
    // go stale.
    return TessarinePalette::secondary();
}

} // namespace SoftwareLibraryCategoryStyle
