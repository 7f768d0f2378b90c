#pragma once

#include "common/Uuid.h"
#include "platform/Prompts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the companion integration asks of the windowing layer: alerts as sheets on a window, the file
// chooser for the companion application, the file manager and the application's activation. Filled
// with widgets above this layer and answered by hand in tests. Main thread only; every callback is
// called at most once, later, on the main thread.
class CompanionUserInterface {
  public:
    // The answer of a sheet ended from outside (the abort response of a modal session).
    static constexpr int abortedResponse = -1001;

    using Alert = platform::Alert;

    virtual ~CompanionUserInterface() = default;

    // Shows the alert as a window-modal sheet on the window and returns at once; `answered` gets the
    // index of the chosen button, or abortedResponse when the sheet was ended by endSheet() or its
    // window went away.
    virtual void showSheet(const common::Uuid& key, QObject* window, const Alert& alert,
                           std::function<void(int response)> answered) = 0;
    // Ends the sheet shown under the key, if it is still open, with abortedResponse.
    virtual void endSheet(const common::Uuid& key) = 0;
    virtual bool isVisible(QObject* window) const = 0;
    // Brings this application to the front with the window (a session's own window) on top and active,
    // whichever application or window had the focus.
    virtual void activateApplication(QObject* window) = 0;
    // A non-modal file chooser with the title, limited to desktop entries; `chosen` gets the path,
    // or none when the user cancels.
    virtual void chooseDesktopEntry(const QString& title,
                                    std::function<void(std::optional<QString> path)> chosen) = 0;
    // Shows the folder in the file manager.
    virtual void showFolder(const QString& path) = 0;
};
