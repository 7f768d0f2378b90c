/*
 * Lets the position tracker read and move a Qt scroll area in content pixels. Heights, the scroll
 * offset and row geometry are read from the widget on every call, so nothing here can go stale.
 * The table variant reuses the scrolling part and adds rows from the vertical header. Calls on a
 * destroyed widget give neutral values such as 0 or -1.
 */
#include "ui/Library/Browser/BrowseScrollSurfaces.h"

#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <cmath>

ScrollAreaSurface::ScrollAreaSurface(QAbstractScrollArea* area, std::function<double()> documentHeight)
    : area_(area), documentHeight_(std::move(documentHeight)) {}

ScrollAreaSurface::~ScrollAreaSurface() {
    QObject::disconnect(observation_);
}

bool ScrollAreaSurface::hasDocument() const {
    return !area_.isNull();
}

double ScrollAreaSurface::documentHeight() const {
    return area_ ? documentHeight_() : 0;
}

double ScrollAreaSurface::clipHeight() const {
    return area_ ? area_->viewport()->height() : 0;
}

double ScrollAreaSurface::clipTop() const {
    return area_ ? area_->verticalScrollBar()->value() : 0;
}

void ScrollAreaSurface::scrollTo(double y) {
    if (area_) {
        area_->verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
    }
}

void ScrollAreaSurface::observeScroll(std::function<void()> scrolled) {
    // At most one observer is connected. The old one is dropped first, so passing an empty
    // function simply stops the reports.
    QObject::disconnect(observation_);
    observation_ = {};
    if (area_ && scrolled) {
        observation_ = QObject::connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, area_,
                                        [scrolled = std::move(scrolled)] { scrolled(); });
    }
}

BrowsePositionTracker::Search ScrollAreaSurface::search(const std::shared_ptr<BrowseScrollSurface>& surface,
                                                        QAbstractScrollArea* area) {
    using Result = BrowsePositionTracker::Search::Result;
    if (area == nullptr || !area->isVisible()) {
        return {Result::notInWindow, nullptr};
    }
    const QSize frame = area->viewport()->size();
    if (frame.width() <= 0 || frame.height() <= 0) {
        return {Result::none, nullptr};
    }
    return {Result::found, surface};
}

TableSurface::TableSurface(QTableView* table)
    : ScrollAreaSurface(table,
                        [table = QPointer<QTableView>(table)] {
                            // The callback has its own weak pointer because the base class is
                            // constructed before table_.
                            return table ? static_cast<double>(table->verticalHeader()->length()) : 0.0;
                        }),
      table_(table) {}

int TableSurface::rowCount() const {
    return table_ && table_->model() ? table_->model()->rowCount() : 0;
}

int TableSurface::rowAt(double y) const {
    if (!table_) {
        return -1;
    }
    const QHeaderView* header = table_->verticalHeader();
    // logicalIndexAt adds the header's offset itself, so it is taken off first. With y 130.7 and
    // offset 100 it is asked for 30, which is content pixel 130. Below the last row the result is
    // -1.
    return header->logicalIndexAt(static_cast<int>(std::floor(y)) - header->offset());
}

double TableSurface::rowTop(int row) const {
    return table_ ? table_->verticalHeader()->sectionPosition(row) : 0;
}

double TableSurface::rowHeight(int row) const {
    return table_ ? table_->verticalHeader()->sectionSize(row) : 0;
}
