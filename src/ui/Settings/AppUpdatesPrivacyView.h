#pragma once

#include <QPointer>
#include <QWidget>

#include "updates/AppUpdateController.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The Updates & Privacy pane: the running version, the automatic-check switch, the manual check
// with its status line, the download button for a newer release, and the optional statistics with
// their consent switch, identifier reset and privacy link. It keeps no state of its own: it redraws
// from the controller and its preferences whenever they announce a change.
class AppUpdatesPrivacyView : public QWidget {
    Q_OBJECT
  public:
    // `additionalStatus` (may be null) is shown under the status row.
    AppUpdatesPrivacyView(AppUpdateController* controller, QWidget* additionalStatus = nullptr,
                          QWidget* parent = nullptr);

    QSize sizeHint() const override { return {560, 540}; }

  private:
    void refresh();

    QPointer<AppUpdateController> controller_;
    QLabel* identity_;
    QCheckBox* automaticChecks_;
    QPushButton* check_;
    QProgressBar* progress_;
    QLabel* status_;
    QPushButton* download_;
    QCheckBox* share_;
    QPushButton* reset_;
    QLabel* privacy_;
};

// The pane for the Settings window's tab and the Updates & Privacy window.
QWidget* makeAppUpdatesPrivacyView(AppUpdateController* controller, QWidget* parent = nullptr);
