#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/Windows/CreditsAndNoticesSheet.h"
class QLabel;
class SecondaryAction;

// The About window: the application's icon, name, version and credits, and two actions (the release
// history window, the credits and notices sheet).
class TessarineAboutView : public QWidget {
    Q_OBJECT
  public:
    // openReleaseHistory opens (or brings forward) the release history window; noticesPath is the
    // acknowledgements file, empty for the application's own.
    explicit TessarineAboutView(std::function<void()> openReleaseHistory, const QString& noticesPath = {},
                                QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    SecondaryAction* releaseHistoryAction() const { return releaseHistory_; }
    SecondaryAction* noticesAction() const { return notices_; }
    // The sheet while it is shown.
    CreditsAndNoticesSheet* noticesSheet() const { return sheet_; }
    void showNotices();

  private:
    QString noticesPath_;
    QLabel* version_;
    SecondaryAction* releaseHistory_;
    SecondaryAction* notices_;
    QPointer<CreditsAndNoticesSheet> sheet_;
};

// The About window as the window registry makes it.
TessarineAboutView* makeAboutWindow(std::function<void()> openReleaseHistory);
