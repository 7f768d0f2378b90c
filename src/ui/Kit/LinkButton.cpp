#include "ui/Kit/LinkButton.h"

#include <QPushButton>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"

QPushButton* makeLinkButton(const QString& text, const QString& symbol, TextRole role, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0px 2px; border: none; }"));
    setTextRole(button, role);
    const auto tint = [button, symbol] {
        const QColor ink = TessarinePalette::textTint(TessarinePalette::blue());
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, ink);
        button->setPalette(palette);
        if (!symbol.isEmpty()) {
            button->setIcon(TessarineSymbols::icon(symbol, ink));
        }
    };
    tint();
    followAppearance(button, tint);
    return button;
}
