/*
 * Turns the update controller and its preferences into plain values for the Updates & Privacy pane
 * to show. of() reads the controller once into Inputs, and from() works out the state from those
 * inputs alone, so its rules can be exercised without a controller. Nothing is cached, so a caller
 * has to ask for a new state after each change. The functions in updates::pane supply the wording;
 * from() uses two of them for the texts that depend on its inputs.
 */
#include "ui/Settings/AppUpdatesPrivacyPresenter.h"

#include "updates/AppUpdateController.h"
#include "updates/AppUpdateTexts.h"

AppUpdatesPrivacyState AppUpdatesPrivacyState::from(const Inputs& inputs) {
    AppUpdatesPrivacyState state;
    // Name "Tessarine", version "2.1" and build 40 give "Tessarine 2.1 (build 40)".
    state.identity = inputs.name + u' ' + inputs.version + QStringLiteral(" (build ") +
                     QString::number(inputs.build) + u')';
    state.automaticChecks = inputs.automaticChecks;
    state.checksOffered = inputs.hostConfigured;
    // A running check disables the button and shows the progress bar, so these two flags are
    // always opposites.
    state.checkEnabled = !inputs.checking;
    state.progressVisible = inputs.checking;
    state.status = inputs.status;
    // With no version available downloadLabel stays unset, and the view hides its download row on
    // that.
    if (inputs.availableVersion) {
        state.downloadLabel = updates::pane::downloadLabel(*inputs.availableVersion);
    }
    state.sharing = inputs.sharing;
    state.resetEnabled = inputs.sharing;
    state.privacyLinkEnabled = inputs.hostConfigured;
    state.choiceText = updates::pane::choiceText(inputs.hostConfigured);
    return state;
}

AppUpdatesPrivacyState AppUpdatesPrivacyState::of(const AppUpdateController& controller) {
    Inputs inputs;
    inputs.name = controller.identity().name;
    inputs.version = controller.identity().version;
    inputs.build = controller.identity().build;
    inputs.automaticChecks = controller.preferences()->automaticChecks();
    inputs.checking = controller.checking();
    inputs.status = controller.status();
    if (controller.available()) {
        inputs.availableVersion = controller.available()->version;
    }
    // Consent has to equal share; every other value counts as not sharing, which also disables the
    // reset.
    inputs.sharing = controller.preferences()->consent() == AppUpdatePreferences::Consent::share;
    // An empty host turns off three things in from(): the checks, the privacy link and the
    // sentence about checks.
    inputs.hostConfigured = !controller.updateHost().isEmpty();
    return from(inputs);
}

namespace updates::pane {
QString softwareUpdatesHeader() {
    return QStringLiteral("Software Updates");
}
QString optionalStatisticsHeader() {
    return QStringLiteral("Optional Platform Statistics");
}
QString automaticChecksLabel() {
    return QStringLiteral("Check for updates when the app opens");
}
QString checkButton() {
    return QStringLiteral("Check for Updates\u2026");
}
QString statusLabel() {
    return QStringLiteral("App");
}
QString downloadLabel(const QString& version) {
    return QStringLiteral("Download ") + version;
}
QString shareLabel() {
    return QStringLiteral("Share basic platform information");
}
QString sharedDetailsText() {
    return QStringLiteral("Help us understand the platforms people use. Shared details: ") +
           updates::texts::sharedDetails();
}
QString choiceText(bool checksOffered) {
    // Each of the first two pieces ends with its own space, so the text joins correctly with or
    // without the middle one.
    return QStringLiteral("Your choice is remembered across app updates. ") +
           (checksOffered ? QStringLiteral("Checks still work without sharing. ") : QString()) +
           QStringLiteral("Configured region is a preference, not your precise location.");
}
QString resetButton() {
    return QStringLiteral("Reset Installation ID");
}
QString privacyLink() {
    return QStringLiteral("Privacy Information");
}
QString resetNote() {
    return QStringLiteral(
        "Reset starts a new statistical identity; it does not erase earlier server history. "
        "The website logs update checks and download selections. Its hosting/security logs are "
        "separate.");
}
QString windowTitle() {
    return QStringLiteral("Updates & Privacy");
}
} // namespace updates::pane
