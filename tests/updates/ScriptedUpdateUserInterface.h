#pragma once

#include <QList>
#include <optional>

#include "updates/AppUpdateUserInterface.h"

// The windows around the update controller, played by a test: alerts are recorded and answered
// by the next scripted answer (or held until answer() when none is scripted).
class ScriptedUpdateUserInterface : public AppUpdateUserInterface, public platform::Prompts {
  public:
    struct Shown {
        platform::Alert alert;
        Answered answered;
    };
    // An answer by key: Return picks the default button, Escape the escape button.
    enum Key { returnKey = -1, escapeKey = -2 };

    QList<Shown> alerts;
    QList<int> script; // button indexes or keys, used in order
    QList<QUrl> opened;
    int settingsShown = 0;
    bool ready = true;
    std::function<void()> launchWatcher;

    platform::Prompts& prompts() override { return *this; }
    QObject* alertWindow() const override { return nullptr; }
    QPointer<QObject> alert(QObject*, const platform::Alert& alert, Answered answered) override {
        alerts.append({alert, answered});
        if (!script.isEmpty()) {
            answer(script.takeFirst());
        }
        return nullptr;
    }
    void choose(QObject*, const platform::ChooserRequest&, Chosen chosen) override { chosen({}); }
    void openExternally(const QUrl& url, Opened done) override {
        opened.append(url);
        done(true);
    }
    void copyToClipboard(const QString&) override {}
    // Answers the latest alert.
    void answer(int choice) {
        Shown& shown = alerts.last();
        int index = choice == returnKey   ? shown.alert.defaultButton
                    : choice == escapeKey ? shown.alert.escapeIndex()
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
