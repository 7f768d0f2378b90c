/*
 * Builds the style sheets and symbol images the main window's controls ask for. Each call reads
 * the palette again and keeps nothing, so a sheet already set on a widget holds its old colours
 * until its owner fetches a new string and sets it.
 */
#include "ui/MainWindow/MainWindowStyle.h"

#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"

namespace MainWindowStyle {

namespace {
// Writes the alpha first, as #AARRGGBB, which Qt style sheets accept; an alpha of 38 becomes #26
// and six more digits. Without HexArgb the alpha is lost and segmentedSheet()'s faint fills turn
// opaque.
QString hex(const QColor& color) {
    return color.name(QColor::HexArgb);
}
} // namespace

QIcon symbol(const QString& name) {
    return TessarineSymbols::icon(name, QPalette::WindowText);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color) {
    return TessarineSymbols::pixmap(name, size, color);
}

// The sheets name every text colour they draw, from the palette of the moment: their widgets make
// them anew when the appearance changes.
QString tabRowSheet() {
    return QStringLiteral(
               "#tessarine-page-tabs { background: %1; border: 1px solid %2; border-radius: 10px; }"
               "#tessarine-page-tabs QPushButton { border: none; border-radius: 7px; padding: 8px 6px;"
               " color: %4; background: transparent; }"
               "#tessarine-page-tabs QPushButton:checked { background: %3; color: %5; }")
        .arg(hex(TessarinePalette::panelMuted()), hex(TessarinePalette::border()),
             hex(TessarinePalette::accent()), hex(TessarinePalette::primary()),
             hex(TessarinePalette::onAccent()));
}

QString segmentedSheet() {
    // %2 serves twice, as fill and border of the checked segment, so its outline merges with its
    // fill.
    return QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 10px; color: %3;"
                          " background: %4; }"
                          "QPushButton:checked { background: %2; color: %5; border-color: %2; }")
        .arg(hex(TessarinePalette::withOpacity(TessarinePalette::primary(), 0.15)),
             hex(TessarinePalette::accent()), hex(TessarinePalette::primary()),
             hex(TessarinePalette::withOpacity(TessarinePalette::primary(), 0.065)),
             hex(TessarinePalette::onAccent()));
}

QString cardSheet() {
    // These are bare declarations without a selector: a caller wraps them in one, as
    // SerialCommsView does, or child widgets take the border too.
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
        .arg(hex(TessarinePalette::panelMuted()), hex(TessarinePalette::border()));
}

} // namespace MainWindowStyle
