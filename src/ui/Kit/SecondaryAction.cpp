#include "ui/Kit/SecondaryAction.h"

#include <QEvent>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"

SecondaryAction::SecondaryAction(const QString& title, const QString& systemImage,
                                 std::function<void()> action, QWidget* parent)
    : QPushButton(parent), systemImage_(systemImage) {
    // Button texts are shown as they are: an ampersand is not a mnemonic here.
    setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    setAccessibleName(title);
    // Its own width, not the width of the stack it stands in.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The platform's bordered button text, grown with the window's text scale.
    setTextRole(this, TextRole::body);
    if (action) {
        connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    }
    refreshIcon();
}

void SecondaryAction::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        refreshIcon();
    }
    QPushButton::changeEvent(event);
}

void SecondaryAction::refreshIcon() {
    setIcon(TessarineSymbols::icon(systemImage_, QPalette::ButtonText));
    const int size = QFontInfo(font()).pixelSize();
    setIconSize(QSize(size, size));
}
