/*
 * Maps the editor's four text styles onto the kit's text roles and builds labels from them.
 * label() goes through apply() and setSecondary(), so its labels match widgets styled directly.
 */
#include "ui/Editor/EditorStyle.h"

#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"

#include <QPalette>

namespace editorStyle {

void apply(QWidget* widget, Text style, bool monospaced) {
    const FontDesign design = monospaced ? FontDesign::monospaced : FontDesign::standard;
    switch (style) {
    case Text::headline:
        setTextRole(widget, TextRole::headline, design);
        break;
    case Text::body:
        setTextRole(widget, TextRole::body, design);
        break;
    case Text::callout:
        setTextRole(widget, TextRole::callout, design);
        break;
    case Text::caption:
        setTextRole(widget, TextRole::caption, design);
        break;
    }
}

QLabel* label(const QString& text, Text style, bool secondary, QWidget* parent) {
    auto* l = new QLabel(parent);
    // With the default automatic format, a text that looks like markup would be rendered as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    apply(l, style);
    if (secondary)
        setSecondary(l);
    return l;
}

void setSecondary(QLabel* label) {
    // Names a palette role instead of a fixed colour, so the label follows palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
}

void setRed(QLabel* label) {
    // Starts from the label's own palette so that its other colours are kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TessarinePalette::red());
    label->setPalette(palette);
}

} // namespace editorStyle
