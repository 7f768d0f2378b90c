/*
 * Tests the update settings at three levels: the state computed from plain inputs, the widgets
 * built on a live controller, and the alerts and addresses that leave through the user interface
 * object. The widget tests find their parts by object name, act on one of them, and then read the
 * controller's preferences, the other pane or the request the server received. The fixture's
 * server can hold a reply back, which keeps a check running while its state is examined. One
 * application object, made before the first test, serves the whole run.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "Drivers/UserDefaults.h"
#include "UpdateControllerFixture.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Updates/AppUpdateWidgetUserInterface.h"
#include "ui/Updates/AppUpdatesPrivacyPresenter.h"
#include "ui/Updates/AppUpdatesPrivacyView.h"
#include "updates/AppUpdateTexts.h"

using namespace update_controller_fixture;

namespace {
// Gives every test the QApplication that widgets need. The instance is registered during static
// initialization; gtest takes ownership of it, calls SetUp before the first test and TearDown
// after the last.
class WidgetsApplication : public ::testing::Environment {
  public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    // Ends the application while gtest is still running, instead of leaving it to the destruction
    // of the environment object.
    void TearDown() override { application_.reset(); }

  private:
    // QApplication keeps using argc and argv for as long as it lives, so they are members and not
    // locals of SetUp. They are declared before application_ and therefore outlive it on
    // destruction.
    int argc_ = 1;
    // Five letters and the terminating zero. It is a writable array because argv takes char*,
    // which a string literal does not convert to.
    char name_[6] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};
::testing::Environment* const widgets = ::testing::AddGlobalTestEnvironment(new WidgetsApplication);

// Writes a picture of the widget for people to look at when the screenshot folder is set.
void screenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        // Missing parent folders are made too, and an existing folder is fine. Neither result is
        // checked, so a picture that cannot be written does not fail the test.
        QDir().mkpath(folder);
        widget->grab().save(QDir(folder).filePath(name + ".png"));
    }
}

// Finds a descendant at any depth by type and object name. A missing one is reported with its
// name; the expectation does not end the test, so the null pointer still goes back to the caller.
template <typename T> T* child(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// Answers at once, with null while no message box is visible, so it also serves as the condition
// of a spinUntil wait.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}
} // namespace

// Feeds plain inputs to the state function, with no widget or controller involved. The second case
// is a running check: progress shows and the button is off. The third has 3.9.0 on offer and
// expects "Download 3.9.0 DMG".
TEST(AppUpdatesPrivacyState, WordingAndEnablementFollowTheController) {
    using Inputs = AppUpdatesPrivacyState::Inputs;
    struct Case {
        Inputs inputs;
        bool checkEnabled, progress, resetEnabled, link;
        // Empty means that there is no download to offer, which is different from a label with
        // empty text.
        std::optional<QString> download;
    };
    const Case cases[] = {
        {{"Tessarine for Yarrow Rozo", "3.8.0", 25, true, false, "s", std::nullopt, false, true},
         true,
         false,
         false,
         true,
         std::nullopt},
        {{"Tessarine for Yarrow Rozo", "3.8.0", 25, true, true, "s", std::nullopt, true, true},
         false,
         true,
         true,
         true,
         std::nullopt},
        {{"Tessarine for Yarrow Rozo", "3.8.0", 25, false, false, "s", "3.9.0", false, false},
         true,
         false,
         false,
         false,
         "Download 3.9.0 DMG"},
    };
    for (const auto& c : cases) {
        const AppUpdatesPrivacyState state = AppUpdatesPrivacyState::from(c.inputs);
        EXPECT_EQ(state.identity, "Tessarine for Yarrow Rozo 3.8.0 (build 25)");
        EXPECT_EQ(state.automaticChecks, c.inputs.automaticChecks);
        EXPECT_EQ(state.checkEnabled, c.checkEnabled);
        EXPECT_EQ(state.progressVisible, c.progress);
        EXPECT_EQ(state.sharing, c.inputs.sharing);
        EXPECT_EQ(state.resetEnabled, c.resetEnabled);
        EXPECT_EQ(state.privacyLinkEnabled, c.link);
        // Without an update host there is nothing to check: neither the button nor the switch.
        EXPECT_EQ(state.checksOffered, c.inputs.hostConfigured);
        EXPECT_EQ(state.downloadLabel, c.download);
    }
    // A long build number must come out as bare digits: 1234567, without the group separators that
    // locale formatting could add.
    AppUpdatesPrivacyState::Inputs big{"Yarrow Rozo", "10.0.0", 1234567, true, false, "",
                                       std::nullopt,  false,    true};
    EXPECT_EQ(AppUpdatesPrivacyState::from(big).identity, "Yarrow Rozo 10.0.0 (build 1234567)");
}

// Puts two panes on one controller, one made directly and one inside the settings window. Changes
// are made in one pane and read in the other, so a pane that updated just itself would fail.
TEST(AppUpdatesPrivacyView, TabAndWindowShowOneStateAndFollowEveryChange) {
    ControllerFixture f;
    WindowRegistry registry;
    const ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), registry);
    // The opener does nothing, so no address from this test reaches the desktop.
    AppUpdateWidgetUserInterface windows(context, [](const QUrl&) {});
    // The link is made in both directions before anything is shown: the settings window needs the
    // controller to show its state, and the controller's download offer has to come up as a real
    // message box further down.
    windows.setController(f.controller.get());
    f.controller->setUserInterface(&windows);

    std::unique_ptr<QWidget> tab(makeAppUpdatesPrivacyView(f.controller.get()));
    tab->resize(560, 540);
    tab->show();
    windows.showSettings();
    QWidget* window = windows.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Updates & Privacy");
    windows.showSettings();
    EXPECT_EQ(windows.settingsWindow(), window); // made once
    EXPECT_GE(window->minimumWidth(), 500);

    // With no decision taken yet, both panes start with sharing off, nothing to reset, no download
    // and no progress.
    for (QWidget* pane : {tab.get(), window}) {
        EXPECT_EQ(child<QLabel>(pane, "updates-identity")->text(),
                  "Tessarine for Yarrow Rozo 3.8.0 (build 25)");
        EXPECT_EQ(child<QLabel>(pane, "updates-status")->text(), "No app check this launch.");
        EXPECT_FALSE(child<QCheckBox>(pane, "updates-share")->isChecked());
        EXPECT_FALSE(child<QPushButton>(pane, "updates-reset-id")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(pane, "updates-download")->isVisible());
        EXPECT_FALSE(child<QProgressBar>(pane, "updates-progress")->isVisible());
    }

    // Sharing turned on in the tab shows in the window; off again disables the reset.
    child<QCheckBox>(tab.get(), "updates-share")->click();
    // click() runs its handlers before it returns, so the preference and the other pane are
    // compared without waiting.
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::share);
    EXPECT_TRUE(child<QCheckBox>(window, "updates-share")->isChecked());
    EXPECT_TRUE(child<QPushButton>(window, "updates-reset-id")->isEnabled());
    EXPECT_EQ(child<QLabel>(window, "updates-status")->text(),
              "Basic platform statistics will be included in future checks.");
    // Now the other way round, from window to tab. Switching off is stored as a decline.
    child<QCheckBox>(window, "updates-share")->click();
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::decline);
    EXPECT_FALSE(child<QPushButton>(tab.get(), "updates-reset-id")->isEnabled());

    // A running check: button disabled and the spinner up in both.
    f.server.setHolding(true);
    QTest::mouseClick(child<QPushButton>(tab.get(), "updates-check-now"), Qt::LeftButton);
    // Once the server holds the request, the check is caught halfway: it has been sent and cannot
    // finish. The state of a running check can then be read without a race.
    ASSERT_TRUE(spinUntil([&] { return f.server.heldCount() == 1; }));
    for (QWidget* pane : {tab.get(), window}) {
        EXPECT_FALSE(child<QPushButton>(pane, "updates-check-now")->isEnabled());
        EXPECT_TRUE(child<QProgressBar>(pane, "updates-progress")->isVisible());
    }
    f.server.setHolding(false);
    // Lets the check finish. Its result names a newer release, which brings up the offer awaited
    // next.
    f.server.releaseHeld();
    ASSERT_TRUE(spinUntil([&] { return openAlert() != nullptr; })); // the download offer
    // Putting the offer off closes the alert but must not drop the release, as the loop below
    // verifies.
    openAlert()->reject();                                          // "Later"
    ASSERT_TRUE(f.settle());

    // The newer release stays on offer in both.
    for (QWidget* pane : {tab.get(), window}) {
        auto* download = child<QPushButton>(pane, "updates-download");
        EXPECT_TRUE(download->isVisible());
        EXPECT_EQ(download->text(), "Download 3.9.0 DMG");
        EXPECT_TRUE(child<QPushButton>(pane, "updates-check-now")->isEnabled());
    }
    EXPECT_TRUE(f.ui.opened.isEmpty());
    // Taken at this point because the download button is showing in both panes.
    screenshot(window, "updates-privacy-window");
    screenshot(tab.get(), "updates-privacy-pane");

    // The automatic-check switch writes the setting.
    child<QCheckBox>(tab.get(), "updates-automatic-checks")->click();
    EXPECT_FALSE(f.controller->preferences()->automaticChecks());
    EXPECT_FALSE(child<QCheckBox>(window, "updates-automatic-checks")->isChecked());
}

// The controller's alerts go through the window's prompts as sheets on the key window.
TEST(AppUpdateWidgetUserInterface, AlertsKeepTheirButtonOrderAndAnswerReturnWithTheDefault) {
    QWidget main;
    main.setWindowTitle("Tessarine");
    main.resize(700, 500);
    main.show();
    QApplication::setActiveWindow(&main);
    QList<QUrl> opened;
    WindowRegistry registry;
    const ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), registry);
    // The opener records addresses instead of opening them. It stands behind the user interface's
    // own filter, so the list holds what passed that filter.
    AppUpdateWidgetUserInterface windows(context, [&](const QUrl& url) { opened.append(url); });
    EXPECT_EQ(windows.alertWindow(), QApplication::activeWindow());

    platform::Alert consent;
    consent.title = updates::texts::consentMessage();
    consent.message = updates::texts::consentInformative("Tessarine for Yarrow Rozo");
    consent.buttons = {updates::texts::share(), updates::texts::dontShare()};
    consent.defaultButton = 1;
    consent.escapeButton = 1;
    // A value that is no button index marks the answer as still pending.
    int answer = -5;
    windows.prompts().alert(windows.alertWindow(), consent, [&](int chosen) { answer = chosen; });
    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Share basic platform information?");
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8("Don\u2019t Share"));
    screenshot(box, "updates-consent-alert");
    // Return goes to the dialog itself, which has to press its default button. That is entry 1,
    // the decline.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return answer != -5; }));
    EXPECT_EQ(answer, 1);

    // The http address must be dropped before the opener sees it; just the https one is expected
    // in the list.
    windows.openURL(QUrl("http://example.test/"));
    windows.openURL(QUrl("https://example.test/privacy/"));
    EXPECT_EQ(opened, QList<QUrl>({QUrl("https://example.test/privacy/")}));
}

namespace {
// Toggles a switch as assistive software does: through its accessible "Toggle" action, which
// emits no click.
void toggleAccessibly(QAbstractButton* button) {
    // The assertions here leave this helper and not the calling test, and they need a function
    // that returns void. The caller notices a failed toggle by its own checks on the switch and
    // the setting.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(
        accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    // The checked state changes without clicked() being emitted. A view that listened to clicked()
    // alone would show the new state and leave the setting as it was.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}
} // namespace

// Drives both switches without a mouse and follows the effect from the widget through the
// preferences to the body of the next request.
TEST(AppUpdatesPrivacyView, SwitchesToggledByAssistiveSoftwareChangeTheSettingsAndTheNextCheck) {
    ControllerFixture f;
    // Decided before the pane is built, so the sharing switch has to pick up its checked state
    // from the controller.
    f.decide(Consent::share);
    std::unique_ptr<QWidget> pane(makeAppUpdatesPrivacyView(f.controller.get()));
    pane->show();
    auto* share = child<QCheckBox>(pane.get(), "updates-share");
    auto* automatic = child<QCheckBox>(pane.get(), "updates-automatic-checks");
    ASSERT_TRUE(share->isChecked());

    toggleAccessibly(share);
    EXPECT_FALSE(share->isChecked());
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::decline);
    // A stored decline is not enough: the request sent after the toggle must leave the statistics
    // out as well.
    f.controller->check(true);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.checks().size(), 1);
    EXPECT_FALSE(bodyOf(f.checks().first()).contains("statistics"));

    // Read first, so the test holds whichever way the setting starts: one toggle must invert it
    // and the space key below must bring it back.
    const bool automaticBefore = f.controller->preferences()->automaticChecks();
    toggleAccessibly(automatic);
    EXPECT_EQ(f.controller->preferences()->automaticChecks(), !automaticBefore);
    EXPECT_EQ(automatic->isChecked(), !automaticBefore);
    // The keyboard's way (space on the focused switch) as well.
    automatic->setFocus();
    // keyClick sends both press and release, which a check box needs to toggle with the space key.
    QTest::keyClick(automatic, Qt::Key_Space);
    EXPECT_EQ(f.controller->preferences()->automaticChecks(), automaticBefore);
}
