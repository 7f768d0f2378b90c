/*
 * Builds the tiles once from the presenter's list and then updates them by position, so that list
 * must keep its order and length. A statistics change marks the pacer only while the card is
 * visible, and showEvent() makes up for whatever was skipped.
 */
#include "ui/Panels/StatisticsGridView.h"

#include "Drivers/HostObserver.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/MetricTile.h"
#include "ui/Kit/TessarineMetricGrid.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/StatisticsPresenter.h"

StatisticsGridView::StatisticsGridView(HostObserver& host, QWidget* parent)
    : DashboardSection(QStringLiteral("Telemetry"), QStringLiteral("Runtime Snapshot"),
                       QStringLiteral("Live protocol and disk activity from the active host."), parent),
      host_(&host), refreshes_(new FramePacer(this, [this] { refresh(); })) {
    setObjectName(panelId::runtimeSnapshot);
    auto* grid = new TessarineMetricGrid(145);
    QList<QWidget*> items;
    // The host's current statistics give the first values, so the constructor needs no refresh of
    // its own.
    for (const StatTile& tile : statisticsPresenter::allTiles(host.statistics())) {
        auto* view = new MetricTile(tile.title, tile.value, tile.tint);
        view->setObjectName(panelId::statTile(tile.title));
        tiles_.push_back(view);
        items << view;
    }
    grid->setItems(items);
    addContent(grid);
    // The tiles' tints are the palette's colours of the moment they were made.
    followAppearance(this, [this] {
        // Default statistics are enough here: only the tints are taken, and the values on the
        // tiles stay.
        const std::vector<StatTile> now = statisticsPresenter::allTiles({});
        for (std::size_t i = 0; i < now.size() && i < tiles_.size(); ++i) {
            tiles_[i]->setTint(now[i].tint);
        }
    });
    connect(&host, &HostObserver::statisticsChanged, this, [this] {
        if (isVisible()) {
            refreshes_->changed();
        }
    });
}

void StatisticsGridView::showEvent(QShowEvent* event) {
    DashboardSection::showEvent(event);
    // Hidden, the tiles were left as they were.
    refresh();
}

void StatisticsGridView::refresh() {
    // A paced refresh runs later than the signal that asked for it, and the host may be gone by
    // then.
    if (!host_) {
        return;
    }
    const std::vector<StatTile> values = statisticsPresenter::allTiles(host_->statistics());
    for (std::size_t i = 0; i < values.size() && i < tiles_.size(); ++i) {
        tiles_[i]->setValue(values[i].value);
    }
}
