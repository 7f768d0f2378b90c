#pragma once

#include <QList>
#include <optional>

#include "updates/AppUpdateUserInterface.h"

// The windows around the update controller, played by a test: alerts are recorded and answered
// by the next scripted answer (or held until answer() when none is scripted).
class ScriptedUpdateUserInterface : public AppUpdateUserInterface {
  public:
    struct Shown {
        AppUpdateAlert alert;
        std::function<void(int)> answered;
    };
    // An answer by key: Return picks the default button, Escape the escape button.
    enum Key { returnKey = -1, escapeKey = -2 };

    QList<Shown> alerts;
    QList<int> script; // button indexes or keys, used in order
    QList<QUrl> opened;
    int settingsShown = 0;
    bool ready = true;
    std::function<void()> launchWatcher;

    void present(const AppUpdateAlert& alert, std::function<void(int)> answered) override {
        alerts.append({alert, answered});
        if (!script.isEmpty()) {
            answer(script.takeFirst());
        }
    }
    // Answers the latest alert.
    void answer(int choice) {
        Shown& shown = alerts.last();
        int index = choice == returnKey   ? shown.alert.defaultButton
                    : choice == escapeKey ? shown.alert.escapeButton
                                          : choice;
        if (auto answered = std::exchange(shown.answered, nullptr)) {
            answered(index);
        }
    }
    void openURL(const QUrl& url) override { opened.append(url); }
    void showSettings() override { ++settingsShown; }
    bool readyForLaunchCheck() const override { return ready; }
    void watchForLaunchCheck(std::function<void()> attempt) override { launchWatcher = std::move(attempt); }
};
