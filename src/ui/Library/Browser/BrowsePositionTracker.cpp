/*
 * Finds the scrolling area, restores the remembered position and then records scrolling, each as a
 * step posted to the scheduler. update stores the inputs and posts a search and a restore; a
 * successful search observes the area and posts a restore of its own. restored_ links the two
 * halves: it stops further restores and lets record report.
 */
#include "ui/Library/Browser/BrowsePositionTracker.h"

#include <algorithm>

namespace {

// Runs step on the tracker if it still exists.
template <typename Step>
common::Scheduler::Work weakly(const std::shared_ptr<BrowsePositionTracker*>& self, Step step) {
    // The work holds only a weak pointer to the cell containing the tracker's address, so queued
    // work does not keep that cell alive.
    return [weak = std::weak_ptr<BrowsePositionTracker*>(self), step] {
        if (auto alive = weak.lock()) {
            step(**alive);
        }
    };
}

} // namespace

BrowsePositionTracker::BrowsePositionTracker(common::Scheduler& scheduler, Finder finder)
    : scheduler_(scheduler), finder_(std::move(finder)),
      self_(std::make_shared<BrowsePositionTracker*>(this)) {}

BrowsePositionTracker::~BrowsePositionTracker() {
    // Dropping the cell first turns all steps still queued into no-ops.
    self_.reset();
    clear();
}

void BrowsePositionTracker::update(std::shared_ptr<const BrowseRowIDs> ids, bool table, Changed changed,
                                   std::optional<std::string> restoreID, double restoreOffset) {
    ids_ = std::move(ids);
    table_ = table;
    changed_ = std::move(changed);
    restoreID_ = std::move(restoreID);
    restoreOffset_ = restoreOffset;
    attach();
    refreshRestoration();
}

void BrowsePositionTracker::clear() {
    if (auto scroll = scroll_.lock()) {
        scroll->observeScroll({});
    }
    scroll_.reset();
    restored_ = false;
}

void BrowsePositionTracker::attach() {
    // attaching_ stays set until the posted pass runs, so several updates in a row share one
    // search.
    if (attached() || attaching_) {
        return;
    }
    attaching_ = true;
    scheduler_.post(weakly(self_, [](BrowsePositionTracker& tracker) { tracker.searchPass(); }));
}

void BrowsePositionTracker::refreshRestoration() {
    if (restored_) {
        return;
    }
    scheduler_.post(weakly(self_, [](BrowsePositionTracker& tracker) { tracker.restore(); }));
}

void BrowsePositionTracker::searchPass() {
    attaching_ = false;
    // A list not yet in a window is searched again like one without an area: the window may be
    // shown without another update, and the remembered position must still be restored then.
    const Search search = finder_ ? finder_(table_) : Search{};
    // A search for a table rejects other areas, while a search for the shelf accepts whatever area
    // the finder returns.
    if (search.result == Search::Result::found && search.surface && (!table_ || search.surface->isTable())) {
        scroll_ = search.surface;
        search.surface->observeScroll(
            weakly(self_, [](BrowsePositionTracker& tracker) { tracker.record(); }));
        scheduler_.post(weakly(self_, [](BrowsePositionTracker& tracker) { tracker.restore(); }));
        return;
    }
    // The count covers retries only: one update whose searches all fail makes a first pass and 20
    // more, about one second in all.
    if (attachAttempts_ >= retries) {
        return;
    }
    ++attachAttempts_;
    scheduler_.postAfter(retryDelay, weakly(self_, [](BrowsePositionTracker& tracker) { tracker.attach(); }));
}

void BrowsePositionTracker::restore() {
    const auto scroll = scroll_.lock();
    // No retry is needed here: finding an area posts a restore, and so does the next update, which
    // may bring the ids.
    if (restored_ || idCount() == 0 || !scroll || !scroll->hasDocument()) {
        return;
    }
    const bool table = scroll->isTable();
    // A table with fewer rows than ids is still being filled, and the wanted row might be missing.
    if (scroll->documentHeight() <= 0 || scroll->clipHeight() <= 0 ||
        (table && scroll->rowCount() < static_cast<int>(idCount()))) {
        // Not laid out yet.
        if (restoreAttempts_ >= retries) {
            return;
        }
        ++restoreAttempts_;
        scheduler_.postAfter(retryDelay,
                             weakly(self_, [](BrowsePositionTracker& tracker) { tracker.restore(); }));
        return;
    }
    // Set before scrollTo, because the scroll may call record at once, which reports only after a
    // restore.
    restored_ = true;
    const double range = std::max(0.0, scroll->documentHeight() - scroll->clipHeight());
    // Without a row to aim at, the offset is a fraction of the scrollable range: a document of
    // 2000 in a clip of 500 with offset 0.5 gives 750.
    double y = range * std::clamp(restoreOffset_, 0.0, 1.0);
    if (table && restoreID_) {
        std::size_t found = 0;
        while (found < idCount() && (*ids_)[found] != *restoreID_) {
            ++found;
        }
        const auto index = static_cast<int>(found);
        if (found < idCount() && index < scroll->rowCount()) {
            // Within the row, the offset is a fraction of the row's height.
            y = scroll->rowTop(index) + restoreOffset_ * scroll->rowHeight(index);
        }
    }
    // A row near the end can start beyond the last scroll position, so the result is limited to
    // the range.
    scroll->scrollTo(std::clamp(y, 0.0, range));
}

void BrowsePositionTracker::record() {
    const auto scroll = scroll_.lock();
    if (!restored_ || !scroll || !scroll->hasDocument() || !changed_) {
        return;
    }
    const double y = scroll->clipTop();
    if (scroll->isTable()) {
        const int row = scroll->rowAt(y);
        // A position on no row, or on a row without an id, is reported below as a fraction of the
        // range.
        if (row >= 0 && row < static_cast<int>(idCount())) {
            // The inverse of restore: at 410, a row with top 400 and height 40 gives 0.25, which
            // restores to 410.
            changed_((*ids_)[static_cast<std::size_t>(row)],
                     (y - scroll->rowTop(row)) / std::max(scroll->rowHeight(row), 1.0));
            return;
        }
    }
    // The minimum of 1 avoids dividing by zero when the content fits the clip.
    changed_(std::nullopt, y / std::max(scroll->documentHeight() - scroll->clipHeight(), 1.0));
}
