#include "EditorStyle.h"

#include "ui/Kit/TessarinePalette.h"

#include <QFontDatabase>
#include <QPalette>

namespace editorStyle {

QFont font(Text style, bool monospaced) {
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    switch (style) {
    case Text::headline:
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        break;
    case Text::body:
        f.setPixelSize(13);
        break;
    case Text::callout:
        f.setPixelSize(12);
        break;
    case Text::caption:
        f.setPixelSize(10);
        break;
    }
    return f;
}

QLabel* label(const QString& text, Text style, bool secondary, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font(style));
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
