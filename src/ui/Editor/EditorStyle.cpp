#include "ui/Editor/EditorStyle.h"

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"

#include <QPalette>

namespace editorStyle {

void apply(QWidget* widget, Text style, bool monospaced) {
    const FontDesign design = monospaced ? FontDesign::monospaced : FontDesign::standard;
    switch (style) {
    case Text::headline:
        tsFont(widget, 13, QFont::DemiBold, design);
        break;
    case Text::body:
        tsFont(widget, 13, QFont::Normal, design);
        break;
    case Text::callout:
        tsFont(widget, 12, QFont::Normal, design);
        break;
    case Text::caption:
        tsFont(widget, 10, QFont::Normal, design);
        break;
    }
}

QLabel* label(const QString& text, Text style, bool secondary, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    apply(l, style);
    if (secondary)
        setSecondary(l);
    return l;
}

void setSecondary(QLabel* label) {
    label->setForegroundRole(QPalette::PlaceholderText);
}

void setRed(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TessarinePalette::red());
    label->setPalette(palette);
}

} // namespace editorStyle
