#pragma once

#include <QPointer>
#include <vector>

#include "ui/Kit/DashboardSection.h"

class FramePacer;
class HostObserver;
class MetricTile;

// The "Runtime Snapshot" card: thirteen tiles of the active host's protocol counters, refreshed
// when the host's statistics change, at most once a frame and only while shown.
class StatisticsGridView final : public DashboardSection {
    Q_OBJECT
  public:
    explicit StatisticsGridView(HostObserver& host, QWidget* parent = nullptr);

    const std::vector<MetricTile*>& tiles() const { return tiles_; }
    // Paces the refreshes; pending while the statistics have changed and the tiles not yet.
    FramePacer& refreshes() const { return *refreshes_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();

    QPointer<HostObserver> host_;
    std::vector<MetricTile*> tiles_;
    FramePacer* refreshes_;
};
