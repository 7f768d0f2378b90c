#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenuBar;
class UserDefaults;

// The application's menus and shortcuts: the Tessarine menu (About, updates, Settings, Quit), File
// (Show Tessarine, Profiles, Close Window, received disks and recovery folders), View (text size)
// and Help (release history, help, feedback). Each item runs what the application plugged in; the
// text size items store the new "uiTextScale" and follow its changes.
class TessarineCommands final : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(const QString& windowId)> openWindow;
        std::function<void()> showProfiles;
        std::function<void()> closeKeyWindow;
        std::function<void()> showSettings;
        std::function<void()> quit;
        std::function<void()> checkForUpdates;
        // False in a build without an update host: "Check for Updates…" is not offered.
        bool updatesOffered = true;
        std::function<void()> showUpdatesPrivacy;
        std::function<void()> revealReceivedDisks;
        std::function<void()> showRecovery;
        std::function<void()> showHelp;
        // The feedback page's host; without a valid one "Feedback…" is not offered.
        QString feedbackHost;
        std::function<void(const QString& url)> openUrl;
    };

    TessarineCommands(Actions actions, UserDefaults& defaults, QObject* parent = nullptr);

    // Fills a window's menu bar with the menus.
    void install(QMenuBar& menuBar);
    // An item by its title (tests).
    QAction* action(const QString& title) const;

    static QString feedbackUrl(const QString& host);

  private:
    QAction* add(const QString& title, const QString& symbol, const QKeySequence& shortcut,
                 std::function<void()> run);
    void updateTextSize();
    void storeTextScale(double scale);

    Actions actions_;
    UserDefaults& defaults_;
    QList<QAction*> actionsInOrder_;
    QAction* bigger_ = nullptr;
    QAction* smaller_ = nullptr;
    QAction* actualSize_ = nullptr;
};
