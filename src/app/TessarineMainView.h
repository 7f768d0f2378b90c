#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/ContentViewPanels.h"

class MainWindowCompanion;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;
class SerialPortWatcher;
class TessarineAppDelegate;
class TessarineWorkspaceModel;
class UserDefaults;
class WorkspaceMessage;

// The root view of the main window: the workspace's recovery notice, journal trouble and error as
// banners, a
// loading view while no profiles are loaded, and otherwise the live session's content (made anew
// for each session, disabled while the workspace locks interaction). Each time it is shown it
// hands the workspace to the delegate and starts or resumes it. It also holds the profiles sheet.
class TessarineMainView final : public QWidget {
    Q_OBJECT
  public:
    TessarineMainView(const ViewContext& context, TessarineWorkspaceModel& model,
                      TessarineAppDelegate& delegate, SerialPortWatcher& ports, ContentViewPanels panels,
                      MainWindowCompanion* companion = nullptr, QWidget* parent = nullptr);
    ~TessarineMainView() override;

    ContentView* content() const { return content_; }
    bool isShowingProfiles() const { return profilesSheet_ != nullptr; }
    void setShowingProfiles(bool showing);

  signals:
    void showingProfilesChanged(bool showing);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* buildLoadingView();
    void sessionChanged();
    void update();
    void applyTextScale();

    ViewContext context_;
    TessarineWorkspaceModel& model_;
    TessarineAppDelegate& delegate_;
    UserDefaults& defaults_;
    SerialPortWatcher& ports_;
    ContentViewPanels panels_;
    MainWindowCompanion* companion_;

    QWidget* recoveryBanner_;
    QWidget* recoveryDivider_;
    WorkspaceMessage* recoveryMessage_;
    QToolButton* dismissRecovery_;
    QWidget* journalBanner_;
    QWidget* journalDivider_;
    WorkspaceMessage* journalMessage_;
    QWidget* errorBanner_;
    QWidget* errorDivider_;
    WorkspaceMessage* errorMessage_;
    QPushButton* retry_;
    QStackedLayout* contentPlace_;
    QWidget* loadingView_;
    QLabel* loadingTitle_;
    QLabel* loadingDetail_;
    QProgressBar* loadingProgress_;
    QPointer<ContentView> content_;
    QPointer<QDialog> profilesSheet_;
};
