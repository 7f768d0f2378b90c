/*
 * Builds the Devices button and fills its menu from the list that systemScene::devicesMenuItems()
 * returns. Each entry becomes a separator or an action, and triggering an action calls the
 * callback that fits the entry's effect. The handlers keep the callbacks alive, so the caller need
 * not hold on to the actions it passed in.
 */
#include "ui/SystemView/SystemDevicesMenu.h"

#include <QMenu>
#include <QToolButton>
#include <memory>

#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/SystemView/SystemScenePresenter.h"

QToolButton* makeSystemDevicesMenu(SystemDevicesActions actions, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("system-devices"));
    button->setText(QStringLiteral("Devices"));
    button->setIcon(TessarineSymbols::icon(QStringLiteral("list.bullet"), TessarinePalette::primary()));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    // All handlers share this one set of callbacks instead of each copying it; it is freed with
    // the last handler.
    auto shared = std::make_shared<SystemDevicesActions>(std::move(actions));
    using Effect = systemScene::DevicesMenuItem::Effect;
    for (const systemScene::DevicesMenuItem& item : systemScene::devicesMenuItems()) {
        if (item.effect == Effect::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action =
            menu->addAction(TessarineSymbols::icon(item.symbol, TessarinePalette::primary()), item.title);
        action->setObjectName(QStringLiteral("system-devices-") +
                              item.title.toLower().remove(QChar(0x2026)).simplified().replace(' ', '-'));
        // The item is copied, since the loop's reference is no longer valid when the user clicks.
        // With the button as context, the connection ends when the button is destroyed.
        QObject::connect(action, &QAction::triggered, button, [shared, item] {
            switch (item.effect) {
            case Effect::connection:
                if (shared->openConnection) {
                    shared->openConnection();
                }
                break;
            case Effect::device:
                // Needs both the callback and a target; if either is missing, the click has no
                // effect.
                if (shared->openDevice && item.target) {
                    shared->openDevice(*item.target);
                }
                break;
            case Effect::library:
                if (shared->openLibrary) {
                    shared->openLibrary();
                }
                break;
            case Effect::page:
                if (shared->showFull) {
                    shared->showFull(item.page);
                }
                break;
            case Effect::help:
                if (shared->openHelp) {
                    shared->openHelp();
                }
                break;
            // Dividers became separators above and have no action, so this case is not reached
            // from the menu.
            case Effect::divider:
                break;
            }
        });
    }
    button->setMenu(menu);
    return button;
}
