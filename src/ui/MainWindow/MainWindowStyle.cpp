#include "ui/MainWindow/MainWindowStyle.h"

#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"

namespace MainWindowStyle {

namespace {
QString hex(const QColor& color) {
    return color.name(QColor::HexArgb);
}
} // namespace

QIcon symbol(const QString& name) {
    return TessarineSymbols::icon(name, TessarinePalette::primary());
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color) {
    return TessarineSymbols::pixmap(name, size, color);
}

QString tabRowSheet() {
    return QStringLiteral(
               "#tessarine-page-tabs { background: %1; border: 1px solid %2; border-radius: 10px; }"
               "#tessarine-page-tabs QPushButton { border: none; border-radius: 7px; padding: 8px 6px; }"
               "#tessarine-page-tabs QPushButton:checked { background: %3; color: white; }")
        .arg(hex(TessarinePalette::panelMuted()), hex(TessarinePalette::border()),
             hex(TessarinePalette::blue()));
}

QString segmentedSheet() {
    return QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 10px; }"
                          "QPushButton:checked { background: %2; color: white; border-color: %2; }")
        .arg(hex(TessarinePalette::withOpacity(TessarinePalette::primary(), 0.15)),
             hex(TessarinePalette::blue()));
}

QString cardSheet() {
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
        .arg(hex(TessarinePalette::panelMuted()), hex(TessarinePalette::border()));
}

} // namespace MainWindowStyle
