#pragma once

#include <QPointer>
#include <vector>

#include "ui/Kit/DashboardSection.h"

class HostObserver;
class MetricTile;

// The "Runtime Snapshot" card: thirteen tiles of the active host's protocol counters, refreshed
// when the host's statistics change.
class StatisticsGridView final : public DashboardSection {
    Q_OBJECT
  public:
    explicit StatisticsGridView(HostObserver& host, QWidget* parent = nullptr);

    const std::vector<MetricTile*>& tiles() const { return tiles_; }

  private:
    void refresh();

    QPointer<HostObserver> host_;
    std::vector<MetricTile*> tiles_;
};
