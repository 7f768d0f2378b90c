#pragma once

#include <QWidget>

class FramePacer;
class SteadyLabel;
class TessarineSession;
class ViewContext;

// The strip at the foot of the main window: the active host's inserted-disk count and its read
// and write counters, refreshed at most once a frame (the counters run as fast as the guest).
class StatusStrip final : public QWidget {
    Q_OBJECT
  public:
    explicit StatusStrip(const ViewContext& context, QWidget* parent = nullptr);

  private:
    void refresh();

    TessarineSession& session_;
    SteadyLabel* disks_;
    SteadyLabel* counters_;
    FramePacer* refreshes_;
};
