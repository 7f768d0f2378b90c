/*
 * Fills the popup menu of a tool button from a fixed list of items and routes each choice to the
 * root view. An item pairs an effect with the target or page that effect needs; the constructor
 * makes one action per item, and triggering it calls the matching root operation. The list is read
 * once, during construction, so the menu does not follow later changes of drives or connection.
 */
#include "ui/MainWindow/DevicesMenu.h"

#include <QEvent>
#include <QMenu>

#include "ui/Kit/TessarineSymbols.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

namespace DevicesMenuItems {

// The click handler dereferences target for a device item and page for a page item without a
// check, so an entry with either effect must fill its optional here.
std::vector<Item> all() {
    using Effect = Item::Effect;
    std::vector<Item> items;
    items.push_back({QStringLiteral("Connection…"), QStringLiteral("cable.connector"), Effect::connection,
                     std::nullopt, std::nullopt, false});
    // Drives 0 to 3 give TS0 to TS3; only drive 0 sets the divider flag, which puts one separator
    // between the connection item and the drives.
    for (int drive = 0; drive < 4; ++drive) {
        items.push_back({QStringLiteral("TS%1…").arg(drive), QStringLiteral("externaldrive"), Effect::device,
                         TessarineSystemTarget::forDrive(drive), std::nullopt, drive == 0});
    }
    items.push_back({QStringLiteral("Printer…"), QStringLiteral("printer"), Effect::device,
                     TessarineSystemTarget::printer(), std::nullopt, false});
    items.push_back({QStringLiteral("MIDI…"), QStringLiteral("pianokeys"), Effect::device,
                     TessarineSystemTarget::midi(), std::nullopt, false});
    items.push_back({QStringLiteral("Software Library…"), QStringLiteral("books.vertical"), Effect::library,
                     std::nullopt, std::nullopt, false});
    items.push_back({QStringLiteral("Virtual Windows…"), QStringLiteral("terminal"), Effect::page,
                     std::nullopt, TessarinePage::terminal, true});
    items.push_back({QStringLiteral("Diagnostics…"), QStringLiteral("waveform.path.ecg"), Effect::page,
                     std::nullopt, TessarinePage::diagnostics, false});
    items.push_back({QStringLiteral("Tessarine Help"), QStringLiteral("questionmark.circle"), Effect::help,
                     std::nullopt, std::nullopt, false});
    return items;
}

} // namespace DevicesMenuItems

DevicesMenu::DevicesMenu(ContentView& root, QWidget* parent) : QToolButton(parent) {
    setObjectName(mainWindowId::systemDevices);
    setText(QStringLiteral("Devices"));
    setAccessibleName(QStringLiteral("Devices"));
    setIcon(TessarineSymbols::icon(QStringLiteral("list.bullet"), palette().color(QPalette::ButtonText)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Pressing the button opens the menu at once; the button has no action of its own.
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    menu->setObjectName(mainWindowId::systemDevicesMenu);
    for (const auto& item : DevicesMenuItems::all()) {
        using Effect = DevicesMenuItems::Item::Effect;
        if (item.dividerBefore) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(MainWindowStyle::symbol(item.symbol), item.title);
        // The item is copied into the handler because the list ends with the loop. Passing root as
        // the context object drops the connection when root is destroyed, so the captured
        // reference is not used after that.
        connect(action, &QAction::triggered, &root, [&root, item] {
            switch (item.effect) {
            case Effect::connection:
                root.openConnection();
                break;
            case Effect::device:
                root.openDevice(*item.target);
                break;
            case Effect::library:
                root.openLibrary();
                break;
            case Effect::page:
                root.showFull(*item.page);
                break;
            case Effect::help:
                root.openHelp();
                break;
            }
        });
    }
    setMenu(menu);
}

void DevicesMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The icon was drawn in the earlier text colour and does not recolour itself, so it is
        // made again from the new palette.
        setIcon(TessarineSymbols::icon(QStringLiteral("list.bullet"), palette().color(QPalette::ButtonText)));
    }
    QToolButton::changeEvent(event);
}
