#pragma once

#include <QLabel>
#include <QString>

// The editor window's text styles (headline, body, callout, caption; monospaced variants) on the kit's
// scaled type, so its texts follow the interface's text size, and plain labels: everything it shows
// that comes from a disk image is plain text.
namespace editorStyle {

enum class Text { headline, body, callout, caption };

// Gives the widget the style's scaled font, following later text-size changes.
void apply(QWidget* widget, Text style, bool monospaced = false);
// A plain-text label in a style; `secondary` draws it in the secondary text colour.
QLabel* label(const QString& text, Text style, bool secondary = false, QWidget* parent = nullptr);
// Marks a label as secondary or red text.
void setSecondary(QLabel* label);
void setRed(QLabel* label);

} // namespace editorStyle
