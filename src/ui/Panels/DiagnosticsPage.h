#pragma once

#include <QWidget>

class HostObserver;
class TessarineSession;
class ViewContext;
class LoggingPanelView;
class StatisticsGridView;
class VirtualChannelsView;

// The Diagnostics page: the runtime snapshot, the virtual channels (two columns) and the activity
// log, stacked 14 apart.
class DiagnosticsPage final : public QWidget {
    Q_OBJECT
  public:
    explicit DiagnosticsPage(const ViewContext& context, QWidget* parent = nullptr);

    StatisticsGridView* snapshot() const { return snapshot_; }
    VirtualChannelsView* channels() const { return channels_; }
    LoggingPanelView* log() const { return log_; }

  private:
    StatisticsGridView* snapshot_;
    VirtualChannelsView* channels_;
    LoggingPanelView* log_;
};
