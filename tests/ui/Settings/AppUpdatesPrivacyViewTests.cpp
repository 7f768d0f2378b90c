// The Updates & Privacy pane: its wording as a function of the controller, and the pane as the Settings
// window's tab and the Updates & Privacy window.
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
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Settings/AppUpdatesPrivacyPresenter.h"
#include "ui/Settings/AppUpdatesPrivacyView.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Updates/AppUpdateWidgetUserInterface.h"
#include "updates/AppUpdateTexts.h"

using namespace update_controller_fixture;

namespace {
template <typename T> T* child(QWidget* root, const QString& name) {
    return viewTest::find<T>(root, name);
}

// Returns the first message box on screen, or null when there is none, which lets callers poll it
// while they wait. The visibility check matters because a closed box stays among the top-level
// widgets until it is deleted. The box still belongs to whoever opened it.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}
} // namespace

// Feeds plain inputs to the function that derives the pane's state, so wording and enablement are
// checked without a widget or a server.
TEST(AppUpdatesPrivacyState, WordingAndEnablementFollowTheController) {
    using Inputs = AppUpdatesPrivacyState::Inputs;
    struct Case {
        Inputs inputs;
        bool checkEnabled, progress, resetEnabled, link;
        std::optional<QString> download;
    };
    // From the first row to the second two flags change, and with them the check button goes off
    // while the progress bar and the reset come on. The third row has a newer version, so "3.9.0"
    // becomes "Download 3.9.0". Its check button counts as enabled although the link is off:
    // whether checks are offered at all is a separate answer, compared in the loop.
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
         "Download 3.9.0"},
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
        // Both sides are optional, so having no update must give no label at all, which differs
        // from an empty one.
        EXPECT_EQ(state.downloadLabel, c.download);
        // The note speaks of checks only where the build makes them.
        EXPECT_EQ(state.choiceText.contains("Checks still work without sharing. "), c.inputs.hostConfigured);
        // The opening and closing sentences are the same in every case. The sentence about checks
        // stands between them or is left out, and the space that ends the opening one keeps the
        // text well formed either way.
        EXPECT_TRUE(state.choiceText.startsWith("Your choice is remembered across app updates. "));
        EXPECT_TRUE(
            state.choiceText.endsWith("Configured region is a preference, not your precise location."));
    }
    // A long build number must be printed as plain digits: 1234567, not 1,234,567 as a number
    // format with grouping would have it.
    AppUpdatesPrivacyState::Inputs big{"Yarrow Rozo", "10.0.0", 1234567, true, false, "",
                                       std::nullopt,  false,    true};
    EXPECT_EQ(AppUpdatesPrivacyState::from(big).identity, "Yarrow Rozo 10.0.0 (build 1234567)");
}

// Shows the same pane twice, as a tab and as a window, on one controller. Each change is made in
// one of them and looked for in the other, which fails if a pane keeps a copy of the state or
// updates only itself.
TEST(AppUpdatesPrivacyView, TabAndWindowShowOneStateAndFollowEveryChange) {
    ControllerFixture f;
    WindowRegistry registry;
    const ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), registry);
    AppUpdateWidgetUserInterface windows(context);
    windows.setController(f.controller.get());
    // The link is needed in both directions: the windows read the controller, and the controller
    // raises its prompts through these widgets, which is how the real message box further down
    // comes up.
    f.controller->setUserInterface(&windows);

    // The pane is made without a parent, so the test has to own it.
    std::unique_ptr<QWidget> tab(makeAppUpdatesPrivacyView(f.controller.get()));
    tab->resize(560, 540);
    tab->show();
    windows.showSettings();
    QWidget* window = windows.settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Updates & Privacy");
    // A second request must bring back the existing window; a new one would leave two windows and
    // make the pointer held here stale.
    windows.showSettings();
    EXPECT_EQ(windows.settingsWindow(), window); // made once
    EXPECT_GE(window->minimumWidth(), 500);

    // Both panes start from the same state: no consent given, so there is nothing to reset, and
    // neither a download nor a running check to show.
    for (QWidget* pane : {tab.get(), window}) {
        EXPECT_EQ(child<QLabel>(pane, settingsId::updatesIdentity)->text(),
                  "Tessarine for Yarrow Rozo 3.8.0 (build 25)");
        EXPECT_EQ(child<QLabel>(pane, settingsId::updatesStatus)->text(), "No app check this launch.");
        EXPECT_FALSE(child<QCheckBox>(pane, settingsId::updatesShare)->isChecked());
        EXPECT_FALSE(child<QPushButton>(pane, settingsId::updatesResetId)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(pane, settingsId::updatesDownload)->isVisible());
        EXPECT_FALSE(child<QProgressBar>(pane, settingsId::updatesProgress)->isVisible());
    }

    // Sharing turned on in the tab shows in the window; off again disables the reset.
    child<QCheckBox>(tab.get(), settingsId::updatesShare)->click();
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::share);
    EXPECT_TRUE(child<QCheckBox>(window, settingsId::updatesShare)->isChecked());
    EXPECT_TRUE(child<QPushButton>(window, settingsId::updatesResetId)->isEnabled());
    // The status line answers the switch at once, before any check has been made.
    EXPECT_EQ(child<QLabel>(window, settingsId::updatesStatus)->text(),
              "Basic platform statistics will be included in future checks.");
    child<QCheckBox>(window, settingsId::updatesShare)->click();
    // Switching off stores an explicit decline. The click is made in the window this time, so the
    // other direction is covered as well.
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::decline);
    EXPECT_FALSE(child<QPushButton>(tab.get(), settingsId::updatesResetId)->isEnabled());

    // A running check: button disabled and the spinner up in both.
    f.server.setHolding(true);
    // The server keeps its answer back, which holds the check in its running state for as long as
    // the expectations need. Without that the reply could arrive before they look.
    QTest::mouseClick(child<QPushButton>(tab.get(), settingsId::updatesCheckNow), Qt::LeftButton);
    // Waits until the request has reached the server, so the check is known to be under way and
    // not just started.
    ASSERT_TRUE(spinUntil([&] { return f.server.heldCount() == 1; }));
    for (QWidget* pane : {tab.get(), window}) {
        EXPECT_FALSE(child<QPushButton>(pane, settingsId::updatesCheckNow)->isEnabled());
        EXPECT_TRUE(child<QProgressBar>(pane, settingsId::updatesProgress)->isVisible());
    }
    // Holding ends before the kept request is released, so a request that comes in afterwards is
    // answered straight away.
    f.server.setHolding(false);
    f.server.releaseHeld();
    // The offer appears some time after the reply, so the test polls for it. The box is
    // dereferenced on the next line, hence the assertion.
    ASSERT_TRUE(spinUntil([&] { return openAlert() != nullptr; })); // the download offer
    openAlert()->reject();                                          // "Later"
    // Closing the box does not yet mean that the controller has finished, and the check button is
    // enabled again only when the check is over.
    ASSERT_TRUE(f.settle());

    // The newer release stays on offer in both.
    for (QWidget* pane : {tab.get(), window}) {
        // Putting the offer off closes the alert but does not discard the release: the button that
        // was hidden at the start now names the version found by the check.
        auto* download = child<QPushButton>(pane, settingsId::updatesDownload);
        EXPECT_TRUE(download->isVisible());
        EXPECT_EQ(download->text(), "Download 3.9.0");
        EXPECT_TRUE(child<QPushButton>(pane, settingsId::updatesCheckNow)->isEnabled());
    }
    EXPECT_TRUE(f.ui.opened.isEmpty());
    viewTest::screenshot(window, "updates-privacy-window");
    viewTest::screenshot(tab.get(), "updates-privacy-pane");

    // The automatic-check switch writes the setting.
    child<QCheckBox>(tab.get(), settingsId::updatesAutomaticChecks)->click();
    // The switch starts out on, so one click must turn the stored setting off and the other pane
    // has to follow.
    EXPECT_FALSE(f.controller->preferences()->automaticChecks());
    EXPECT_FALSE(child<QCheckBox>(window, settingsId::updatesAutomaticChecks)->isChecked());
}

namespace {
// Toggles a switch as assistive software does: through its accessible "Toggle" action, which
// emits no click.
void toggleAccessibly(QAbstractButton* button) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    // A failed assertion leaves only this helper. The calling test carries on, and its own
    // expectations then fail too because the switch has not moved.
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(
        accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}
} // namespace

// A pane that listened only for clicks would show the switch in its new position while the stored
// setting kept the old one. The test therefore compares the switch with the preferences after each
// toggle, and for sharing also looks at what the next request sends.
TEST(AppUpdatesPrivacyView, SwitchesToggledByAssistiveSoftwareChangeTheSettingsAndTheNextCheck) {
    ControllerFixture f;
    f.decide(Consent::share);
    std::unique_ptr<QWidget> pane(makeAppUpdatesPrivacyView(f.controller.get()));
    pane->show();
    auto* share = child<QCheckBox>(pane.get(), settingsId::updatesShare);
    auto* automatic = child<QCheckBox>(pane.get(), settingsId::updatesAutomaticChecks);
    // Consent was given before the pane was made, so the switch must start on; toggling it from
    // off would test the opposite change.
    ASSERT_TRUE(share->isChecked());

    toggleAccessibly(share);
    EXPECT_FALSE(share->isChecked());
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::decline);
    f.controller->check(true);
    ASSERT_TRUE(f.settle());
    // Exactly one request is expected, which also makes it valid to read the first one below.
    ASSERT_EQ(f.checks().size(), 1);
    // The request still goes out after a decline, only without the statistics: the switch governs
    // what is sent, not whether a check is made.
    EXPECT_FALSE(bodyOf(f.checks().first()).contains("statistics"));

    // The starting value is read and not assumed, so the test holds whichever way the setting
    // begins. The first toggle must invert it, and the space key further down must bring it back.
    const bool automaticBefore = f.controller->preferences()->automaticChecks();
    toggleAccessibly(automatic);
    EXPECT_EQ(f.controller->preferences()->automaticChecks(), !automaticBefore);
    EXPECT_EQ(automatic->isChecked(), !automaticBefore);
    // The keyboard's way (space on the focused switch) as well.
    automatic->setFocus();
    QTest::keyClick(automatic, Qt::Key_Space);
    EXPECT_EQ(f.controller->preferences()->automaticChecks(), automaticBefore);
}

// A build without an update host: neither the check button nor the automatic switch, a status and
// notes that speak of no checks, and the kit's symbols on the buttons; readable in light and dark,
// after a live switch both ways and at the largest text size.
TEST(AppUpdatesPrivacyView, ABuildWithoutAnUpdateHostSaysNothingFalse) {
    // Set before the pane is built, so that it starts in light colours whatever an earlier test
    // left behind.
    QApplication::setPalette(lightPalette());
    ControllerFixture f("");
    std::unique_ptr<QWidget> pane(makeAppUpdatesPrivacyView(f.controller.get()));
    viewTest::present(pane.get(), QSize(560, 540));
    // The launch check has nowhere to go in this build, and it must leave the status at its
    // initial wording without reporting a check or a failure.
    f.controller->check(false); // the launch check
    viewTest::settle();
    EXPECT_EQ(child<QLabel>(pane.get(), settingsId::updatesStatus)->text(), "No app check this launch.");
    // isVisibleTo() asks whether the widget is hidden within the pane, whatever the state of the
    // pane itself. Being disabled would not be enough here, as the button must not be offered at
    // all.
    EXPECT_FALSE(child<QPushButton>(pane.get(), settingsId::updatesCheckNow)->isVisibleTo(pane.get()));
    EXPECT_FALSE(child<QCheckBox>(pane.get(), settingsId::updatesAutomaticChecks)->isVisibleTo(pane.get()));
    EXPECT_EQ(child<QLabel>(pane.get(), settingsId::updatesChoiceNote)->text(),
              "Your choice is remembered across app updates. Configured region is a preference, not your "
              "precise location.");
    child<QCheckBox>(pane.get(), settingsId::updatesShare)->click();
    // The choice is still stored, but the status does not change. With a host this same click
    // announces statistics in future checks, which would be untrue here.
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::share);
    EXPECT_EQ(child<QLabel>(pane.get(), settingsId::updatesStatus)->text(), "No app check this launch.");
    EXPECT_FALSE(child<QPushButton>(pane.get(), settingsId::updatesPrivacyLink)->isVisibleTo(pane.get()));
    EXPECT_EQ(child<TessarineButton>(pane.get(), settingsId::updatesResetId)->symbol(), "arrow.clockwise");
    EXPECT_EQ(child<TessarineButton>(pane.get(), settingsId::updatesDownload)->symbol(), "arrow.down.circle");

    viewTest::screenshot(pane.get(), "updates-privacy-no-host-light");
    // Dark, light, dark covers a live switch in both directions. The loop ends in dark, and the
    // first check at the larger text size relies on that.
    for (const bool dark : {true, false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        viewTest::settle();
        const std::string when = dark ? "after switching to dark" : "after switching to light";
        viewTest::expectReadable(pane.get(), when);
        viewTest::screenshot(pane.get(),
                             QStringLiteral("updates-privacy-no-host-live-") + (dark ? "dark" : "light"));
    }
    setApplicationTextScale(1.8);
    viewTest::settle();
    EXPECT_GT(viewTest::expectTextsAtScale(pane.get(), 1.8, "at 1.8"), 3);
    viewTest::expectReadable(pane.get(), "at 1.8, dark");
    viewTest::screenshot(pane.get(), "updates-privacy-no-host-dark-text-1.8");
    // Switches the colours while the text is still large, so each palette is checked at that size
    // as well.
    QApplication::setPalette(lightPalette());
    viewTest::settle();
    viewTest::expectReadable(pane.get(), "at 1.8, light");
    viewTest::screenshot(pane.get(), "updates-privacy-no-host-light-text-1.8");
    // The palette is light again by now; with the text scale back at 1.0, both application-wide
    // settings are as later tests expect them.
    setApplicationTextScale(1.0);
}
