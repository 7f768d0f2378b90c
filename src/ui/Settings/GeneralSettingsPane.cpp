/*
 * Builds the General tab: a card with the appearance and text size pickers, and a card with a note
 * on where connection settings live. Each picker is bound to one key of the shared UserDefaults
 * through bindMenuPicker(), so the pane has no load or save step of its own. The row builder here
 * is also used by the MIDI pane, which gives both tabs the same layout.
 */
#include "ui/Settings/GeneralSettingsPane.h"

#include <QHBoxLayout>

#include "Drivers/UserDefaults.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Settings/SettingsPresenter.h"

// Puts the title at the leading edge and the picker at the trailing edge. The row's layout
// reparents the picker, so the row owns it afterwards, and a picker can be used in one row only.
QWidget* makeSettingsPickerRow(const QString& label, const QString& symbol, TessarineMenuPicker* picker,
                               QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new SymbolLabel(label, symbol, row);
    setTextRole(title, TextRole::body);
    setTextRole(picker, TextRole::body);
    // A shared minimum width lets pickers with short options line up with each other in a card.
    picker->setMinimumWidth(200);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(picker);
    return row;
}

// The pickers are created without a parent and get one when their rows are built further down.
GeneralSettingsPane::GeneralSettingsPane(std::shared_ptr<UserDefaults> defaults, QWidget* parent)
    : SettingsPane(QStringLiteral("General"), QStringLiteral("gearshape"),
                   QStringLiteral("Appearance and readability for Tessarine."), parent),
      appearance_(new TessarineMenuPicker(QStringLiteral("Appearance"), settingsPresenter::appearanceRows())),
      textSize_(new TessarineMenuPicker(QStringLiteral("Text size"), settingsPresenter::textSizeRows())) {
    appearance_->setObjectName(settingsId::appearance);
    textSize_->setObjectName(settingsId::textSize);
    // Both bindings use the same defaults, so the pointer must not be moved into this first call.
    // The key names the setting and the function reads its current value.
    bindMenuPicker(appearance_, defaults, QString::fromLatin1(UserDefaults::appearanceKey),
                   [](const UserDefaults& d) { return QVariant(d.appearance()); });
    // The stored scale goes through textSizeSelection() before it is used as the selection. The
    // rows come from the same presenter, so a change to one has to be matched in the other.
    bindMenuPicker(textSize_, defaults, QString::fromLatin1(UserDefaults::uiTextScaleKey),
                   [](const UserDefaults& d) {
                       return QVariant(settingsPresenter::textSizeSelection(d.uiTextScale()));
                   });

    auto* appearanceCard = new DashboardSection(QString(), QStringLiteral("Appearance"));
    appearanceCard->addContent(
        makeSettingsPickerRow(QStringLiteral("Appearance"), QStringLiteral("paintpalette"), appearance_));
    appearanceCard->addContent(
        makeSettingsPickerRow(QStringLiteral("Text size"), QStringLiteral("textformat.size"), textSize_));
    addContent(appearanceCard);

    auto* connectionCard = new DashboardSection(QString(), QStringLiteral("Connection"));
    connectionCard->addContent(makeSettingsNote(
        QStringLiteral("Serial ports, baud rates and network addresses are saved automatically in the active "
                       "personal profile. Use Connection… in the Tessarine window.")));
    addContent(connectionCard);
}
