#pragma once

#include <QObject>
#include <memory>

#include "common/Scheduler.h"

// The engine's Scheduler on the Qt event loop of the thread that creates it (the main thread):
// post() is a queued call and may come from any thread; postAfter() queues the work by due time
// behind one single-shot QTimer that is armed for the earliest entry, so that many short timers
// (a drive light per sector, a watchdog per operation) cost a queue entry each, not a Qt timer.
// Cancelling removes the entry. Work not yet run when the scheduler is destroyed never runs.
class QtScheduler : public common::Scheduler {
  public:
    QtScheduler();
    ~QtScheduler() override;

    void post(Work work) override;
    // Call on the scheduler's own thread.
    std::shared_ptr<common::ScheduledWork> postAfter(Duration delay, Work work) override;

    // Delayed work that has neither run nor been cancelled.
    std::size_t pendingCount() const;

  private:
  public:
    struct Queue;

  private:
    std::unique_ptr<QObject> context_;
    std::shared_ptr<Queue> queue_;
};
