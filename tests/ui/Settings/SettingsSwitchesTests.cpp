#include <QAbstractButton>
#include <QAccessible>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "UpdateControllerFixture.h"
#include "ViewTestSupport.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Settings/AppUpdatesPrivacyView.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Settings/TessarinePrinterPreferences.h"
#include "ui/Settings/TessarineSettingsView.h"
#include "updates/AppUpdateController.h"

namespace {

using namespace update_controller_fixture;

// The ways a person changes a switch: the mouse, the keyboard, and assistive software (whose toggle
// action emits no click), and a change made by code.
const std::map<std::string, std::function<void(QAbstractButton*)>> ways = {
    // On the box itself: a wide switch's middle may lie past its label.
    {"mouse",
     [](QAbstractButton* button) {
         QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
     }},
    {"keyboard",
     [](QAbstractButton* button) {
         button->setFocus();
         QTest::keyClick(button, Qt::Key_Space);
     }},
    {"accessibility",
     [](QAbstractButton* button) {
         QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
         ASSERT_TRUE(accessible && accessible->actionInterface());
         accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
     }},
    {"setChecked", [](QAbstractButton* button) { button->setChecked(!button->isChecked()); }},
};

} // namespace

// Every switch of every pane of the settings window, as the application builds it, stores what it
// shows however it is changed.
TEST(SettingsSwitches, EverySwitchOfEveryPaneStoresItsValueHoweverItChanges) {
    ControllerFixture updates;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeViewContext context(defaults);
    SettingsPanes panes;
    panes.updatesAndPrivacy = [&] { return makeAppUpdatesPrivacyView(updates.controller.get()); };
    panes.printerPreferences = [&] {
        return new TessarinePrinterPreferences(context, "/tmp", [] { return QStringList{}; });
    };
    TessarineSettingsView window(defaults, panes, [] { return QStringList{}; });
    window.show();
    viewTest::settle();

    // What each switch stands for, read from where it is kept.
    const std::map<QString, std::function<bool()>> stored = {
        {settingsId::updatesAutomaticChecks,
         [&] { return updates.controller->preferences()->automaticChecks(); }},
        {settingsId::updatesShare,
         [&] { return updates.controller->preferences()->consent() == Consent::share; }},
        {settingsId::saveToFolder, [&] { return defaults->value("printerSaveToFolder").toBool(); }},
        {settingsId::sendToPrinter, [&] { return defaults->value("printerSendToPrinter").toBool(); }},
    };

    auto* tabs = window.findChild<QTabWidget*>(settingsId::tabs);
    ASSERT_TRUE(tabs);
    int switches = 0;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        viewTest::settle();
        for (QAbstractButton* button : tabs->widget(tab)->findChildren<QAbstractButton*>()) {
            if (!button->isCheckable() || !button->isVisible()) {
                continue;
            }
            ++switches;
            const auto reading = stored.find(button->objectName());
            ASSERT_NE(reading, stored.end())
                << "a switch the table does not know: " << button->objectName().toStdString();
            for (const auto& [way, change] : ways) {
                const bool before = button->isChecked();
                change(button);
                viewTest::settle();
                EXPECT_NE(button->isChecked(), before) << button->objectName().toStdString() << " by " << way;
                EXPECT_EQ(reading->second(), button->isChecked())
                    << button->objectName().toStdString() << " by " << way;
            }
        }
    }
    EXPECT_EQ(switches, static_cast<int>(stored.size()));
}
