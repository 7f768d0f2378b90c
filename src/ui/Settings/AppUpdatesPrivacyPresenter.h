#pragma once

#include <QString>
#include <optional>

class AppUpdateController;

// What the Updates & Privacy pane shows, derived from the controller and its preferences on every
// change; the widgets only apply it.
struct AppUpdatesPrivacyState {
    QString identity;
    bool automaticChecks = true;
    // A build without an update host offers neither checks nor the automatic-check switch.
    bool checksOffered = true;
    bool checkEnabled = true;
    bool progressVisible = false;
    QString status;
    std::optional<QString> downloadLabel;
    bool sharing = false;
    bool resetEnabled = false;
    bool privacyLinkEnabled = false;
    // The note under the statistics: it speaks of checks only in a build that makes them.
    QString choiceText;

    // What the pane reads of the controller and its preferences.
    struct Inputs {
        QString name;
        QString version;
        long long build = 1;
        bool automaticChecks = true;
        bool checking = false;
        QString status;
        std::optional<QString> availableVersion;
        bool sharing = false;
        bool hostConfigured = false;
    };
    static AppUpdatesPrivacyState from(const Inputs& inputs);
    static AppUpdatesPrivacyState of(const AppUpdateController& controller);
};

namespace updates::pane {
QString softwareUpdatesHeader();
QString optionalStatisticsHeader();
QString automaticChecksLabel();
QString checkButton();
QString statusLabel();
QString downloadLabel(const QString& version);
QString shareLabel();
QString sharedDetailsText();
QString choiceText(bool checksOffered);
QString resetButton();
QString privacyLink();
QString resetNote();
QString windowTitle();
} // namespace updates::pane
