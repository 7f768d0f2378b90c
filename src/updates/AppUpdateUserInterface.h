#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

#include "platform/Prompts.h"

// What the update controller needs of the windows around it; the application gives a widget
// implementation, tests a scripted one.
class AppUpdateUserInterface {
  public:
    virtual ~AppUpdateUserInterface() = default;

    // The prompts the controller's alerts go through.
    virtual platform::Prompts& prompts() = 0;
    // The window an alert goes on: the key window when it has no sheet attached; null (an
    // application-modal alert) otherwise.
    virtual QObject* alertWindow() const = 0;
    // Opens an https address in the user's web browser.
    virtual void openURL(const QUrl& url) = 0;
    // Brings up the Updates & Privacy window (made once, shown again later).
    virtual void showSettings() = 0;
    // True when the application is active with a plain key window: no application-modal window, the
    // key window neither a panel nor a sheet and without a sheet attached.
    virtual bool readyForLaunchCheck() const = 0;
    // Calls `attempt` each time the application becomes active, a window becomes key or a sheet ends.
    virtual void watchForLaunchCheck(std::function<void()> attempt) = 0;
};
