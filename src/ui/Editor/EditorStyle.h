#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// The editor window's text styles (headline, callout, caption; monospaced variants) and plain
// labels: everything it shows that comes from a disk image is plain text.
namespace editorStyle {

enum class Text { headline, body, callout, caption };

QFont font(Text style, bool monospaced = false);
// A plain-text label in a style; `secondary` draws it in the secondary text colour.
QLabel* label(const QString& text, Text style, bool secondary = false, QWidget* parent = nullptr);
// Marks a label as secondary or red text.
void setSecondary(QLabel* label);
void setRed(QLabel* label);

} // namespace editorStyle
