#pragma once

#include <QObject>
#include <memory>

#include "Scheduler.h"

// The engine's Scheduler on the Qt event loop of the thread that creates it (the main thread):
// post() is a queued call and may come from any thread; postAfter() is a single-shot QTimer,
// stopped and freed when its handle is cancelled. Work not yet run when the scheduler is
// destroyed never runs.
class QtScheduler : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void post(Work work) override;
    // Call on the scheduler's own thread.
    std::shared_ptr<ScheduledWork> postAfter(Duration delay, Work work) override;

private:
    std::unique_ptr<QObject> context_;
};
