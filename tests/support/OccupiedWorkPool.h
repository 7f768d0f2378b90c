#pragma once

#include <QThreadPool>
#include <memory>
#include <semaphore>

#include "platform/OffThread.h"

// Keeps a work pool busy until release() (or the end of its scope): as many waiting jobs as the pool
// has threads go into its queue first, so work handed to the pool meanwhile certainly waits behind
// them; a test can act while that work is not done, or drop it from the queue. For pools the code under
// test takes on its own (the application's pools).
class OccupiedWorkPool {
  public:
    explicit OccupiedWorkPool(platform::WorkPool& pool) : count_(pool.threads().maxThreadCount()) {
        for (int i = 0; i < count_; ++i) {
            pool.threads().start([gate = gate_] { gate->acquire(); });
        }
    }
    ~OccupiedWorkPool() { release(); }
    OccupiedWorkPool(const OccupiedWorkPool&) = delete;
    OccupiedWorkPool& operator=(const OccupiedWorkPool&) = delete;

    // Lets the waiting jobs end (those still queued end at once when they run).
    void release() {
        if (count_ > 0) {
            gate_->release(count_);
            count_ = 0;
        }
    }

  private:
    int count_;
    // Shared with the jobs: one still queued may run after this object is gone.
    std::shared_ptr<std::counting_semaphore<1024>> gate_ = std::make_shared<std::counting_semaphore<1024>>(0);
};
