#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class SymbolLabel;

// The text styles of the release detail (title, headline, subheadline, callout, caption) on the kit's
// scaled type, and its small building blocks: plain-text labels that wrap and symbol labels in a brand
// tint that follows the appearance.
namespace detailStyle {

enum class Text { title2, headline, subheadline, callout, caption };

void apply(QWidget* widget, Text style, bool monospaced = false, QFont::Weight weight = QFont::Normal);
// A plain-text, word-wrapping label; `secondary` draws it in the secondary text colour.
QLabel* label(const QString& text, Text style, bool secondary = false, QWidget* parent = nullptr);
// The same, selectable with the mouse.
QLabel* selectable(const QString& text, Text style, bool secondary = false, QWidget* parent = nullptr);
SymbolLabel* symbolLabel(const QString& text, const QString& symbol, Text style, QWidget* parent = nullptr);
// Draws a symbol label in a brand colour's readable tint, now and after every appearance change.
void tint(SymbolLabel* label, const QColor& brand);
} // namespace detailStyle
