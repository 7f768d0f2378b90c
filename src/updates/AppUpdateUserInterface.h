#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// One alert of the update service: a message, an informative text and its buttons in order.
struct AppUpdateAlert {
    QString message;
    QString informativeText;
    QStringList buttons;
    int defaultButton = 0; // answers the Return key
    int escapeButton = 0;  // answers the Escape key and closing the alert
};

// What the update controller needs of the windows around it; the application gives a widget
// implementation, tests a scripted one.
class AppUpdateUserInterface {
  public:
    virtual ~AppUpdateUserInterface() = default;

    // Shows the alert (as a sheet on the key window when it has none, else application-modal)
    // and later calls `answered` once with the index of the chosen button.
    virtual void present(const AppUpdateAlert& alert, std::function<void(int chosen)> answered) = 0;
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
