#pragma once

#include <QWidget>
#include <optional>

#include "ui/MainWindow/StatusStripPresenter.h"

class QLabel;
class TessarineSession;
class ViewContext;

// The active host's standing disk error in words ("Last disk error: 240 on TS2: no disk inserted")
// with "Show Diagnostics" and a dismiss button. It goes once the failed drive answers with success
// again; a dismissed error stays hidden until another error (or the same one after clearing). Its
// words keep the cause the error had when it happened.
class DiskErrorBanner final : public QWidget {
    Q_OBJECT
  public:
    explicit DiskErrorBanner(const ViewContext& context, QWidget* parent = nullptr);

  signals:
    void showDiagnosticsRequested();

  private:
    void update();

    TessarineSession& session_;
    QLabel* text_;
    std::optional<StatusStripPresenter::DismissedDiskError> dismissed_;
    std::optional<StatusStripPresenter::StandingDiskError> standing_;
};
