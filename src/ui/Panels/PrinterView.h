#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/ViewContext.h"

class DashboardMetricBadge;
class ErrorBox;
class HostObserver;
class TessarineSession;
class QLabel;
class StatusPill;
class TessarineButton;
class TessarineEmptyState;
class QPushButton;

// The printer's status card: state pill and Clear, four badges, where the last job went with "Show
// Last Job" and "Output Settings…", the last error, and the job preview (or an empty state).
class PrinterView final : public DashboardSection {
    Q_OBJECT
  public:
    // openSettings opens (or raises) the settings window; the home folder abbreviates paths to "~".
    PrinterView(const ViewContext& context, std::function<void()> openSettings, QString homeFolder = {},
                QWidget* parent = nullptr);

  private:
    void refresh();
    void clearPrinter();
    void showLastJob();

    ViewContext context_;
    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    std::function<void()> openSettings_;
    QString home_;
    StatusPill* pill_;
    std::vector<DashboardMetricBadge*> badges_;
    QLabel* destination_;
    QPushButton* showLastJob_;
    ErrorBox* error_;
    TessarineEmptyState* empty_;
    QLabel* preview_;
};
