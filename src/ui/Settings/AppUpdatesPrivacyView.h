#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/Settings/SettingsPane.h"
#include "updates/AppUpdateController.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TessarineButton;

// The Updates & Privacy pane: the running version, the automatic-check switch, the manual check
// with its status line, the download button for a newer release, and the optional statistics with
// their consent switch, identifier reset and privacy link. It keeps no state of its own: it redraws
// from the controller and its preferences whenever they announce a change. It is laid out as the
// other settings panes are: a pane header and a column of section cards.
class AppUpdatesPrivacyView : public SettingsPane {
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
    TessarineButton* check_;
    QWidget* checkRow_;
    QProgressBar* progress_;
    QLabel* status_;
    TessarineButton* download_;
    QWidget* downloadRow_;
    QCheckBox* share_;
    QLabel* choice_;
    TessarineButton* reset_;
    QPushButton* privacy_;
    QWidget* privacyRow_;
};

// The pane for the Settings window's tab and the Updates & Privacy window.
QWidget* makeAppUpdatesPrivacyView(AppUpdateController* controller, QWidget* parent = nullptr);
