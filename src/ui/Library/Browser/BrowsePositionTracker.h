#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Scheduler.h"

// The scrolling area that shows the browser's rows, as the position tracker sees it. Heights and
// positions are in the document's coordinates, which grow downwards from 0 at the top.
class BrowseScrollSurface {
  public:
    virtual ~BrowseScrollSurface() = default;
    virtual bool hasDocument() const = 0;
    virtual double documentHeight() const = 0;
    virtual double clipHeight() const = 0;
    // The top of the visible area: the distance scrolled from the top.
    virtual double clipTop() const = 0;
    // Scrolls so that the visible area starts at y.
    virtual void scrollTo(double y) = 0;
    // Whether the document is a table of rows, and its row geometry (rowAt gives -1 for no row).
    virtual bool isTable() const = 0;
    virtual int rowCount() const = 0;
    virtual int rowAt(double y) const = 0;
    virtual double rowTop(int row) const = 0;
    virtual double rowHeight(int row) const = 0;
    // Registers the one callback run on every scroll (an empty one stops the reports).
    virtual void observeScroll(std::function<void()> scrolled) = 0;
};

// The ids of the listed rows in order, as the position tracker reads them: a view of rows held
// elsewhere, handed over on every update without copying them.
class BrowseRowIDs {
  public:
    virtual ~BrowseRowIDs() = default;
    virtual std::size_t size() const = 0;
    virtual const std::string& operator[](std::size_t index) const = 0;
};

// Keeps the browser's scroll position across rebuilds of its list (a switch between the shelf and
// the table): it finds the scrolling area, restores the remembered position once it is laid out,
// and from then on reports the top visible row and its offset on every scroll.
//
// The search runs once per update while no area is attached, with up to 20 retries 0.05 s apart in
// all; a restore waits for laid-out content, with up to 20 retries 0.05 s apart. Nothing is reported
// before the restore, so that freshly built content, which starts at the top, does not overwrite the
// remembered position. Main thread only; scheduled steps of a destroyed tracker do nothing.
class BrowsePositionTracker {
  public:
    using Changed = std::function<void(std::optional<std::string>, double)>;

    // What a search pass finds: nothing to search yet (not shown in a window), no qualifying area, or
    // the area. The first two are retried alike.
    struct Search {
        enum class Result { notInWindow, none, found };
        Result result = Result::none;
        std::shared_ptr<BrowseScrollSurface> surface;
    };
    // One search pass; `table` asks for an area whose document is a table.
    using Finder = std::function<Search(bool table)>;

    static constexpr int retries = 20;
    static constexpr common::Scheduler::Duration retryDelay{50};

    BrowsePositionTracker(common::Scheduler& scheduler, Finder finder);
    ~BrowsePositionTracker();
    BrowsePositionTracker(const BrowsePositionTracker&) = delete;
    BrowsePositionTracker& operator=(const BrowsePositionTracker&) = delete;

    // The browser's inputs, on every update: row ids in order (null for none), whether the table is
    // shown, the callback for recorded positions, and the position to restore.
    void update(std::shared_ptr<const BrowseRowIDs> ids, bool table, Changed changed,
                std::optional<std::string> restoreID, double restoreOffset);
    // Forgets the area and its observation; a later update searches again and restores again.
    void clear();

    bool attached() const { return !scroll_.expired(); }
    bool restored() const { return restored_; }
    int attachAttempts() const { return attachAttempts_; }
    int restoreAttempts() const { return restoreAttempts_; }

    // The steps, as the scheduled work runs them.
    void restore();
    void record();

  private:
    void attach();
    void searchPass();
    void refreshRestoration();

    common::Scheduler& scheduler_;
    Finder finder_;
    std::shared_ptr<const BrowseRowIDs> ids_;
    std::size_t idCount() const { return ids_ ? ids_->size() : 0; }
    bool table_ = false;
    std::optional<std::string> restoreID_;
    double restoreOffset_ = 0;
    Changed changed_;
    std::weak_ptr<BrowseScrollSurface> scroll_;
    bool restored_ = false;
    bool attaching_ = false;
    int attachAttempts_ = 0;
    int restoreAttempts_ = 0;
    // Scheduled work holds this weakly: once the tracker is gone, its steps do nothing.
    std::shared_ptr<BrowsePositionTracker*> self_;
};
