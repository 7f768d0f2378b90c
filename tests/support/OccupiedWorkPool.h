#pragma once

#include <QThreadPool>
#include <semaphore>

#include "platform/OffThread.h"

// Keeps every thread of a work pool busy until release() (or the end of its scope), so that work handed
// to the pool meanwhile certainly waits in its queue: a test can act while that work is not done, or
// drop it from the queue. For pools the code under test takes on its own (the application's pools).
class OccupiedWorkPool {
  public:
    explicit OccupiedWorkPool(platform::WorkPool& pool) : threads_(pool.threads()) {
        count_ = threads_.maxThreadCount();
        for (int i = 0; i < count_; ++i) {
            threads_.start([this] {
                started_.release();
                gate_.acquire();
            });
        }
        for (int i = 0; i < count_; ++i) {
            started_.acquire();
        }
    }
    ~OccupiedWorkPool() { release(); }
    OccupiedWorkPool(const OccupiedWorkPool&) = delete;
    OccupiedWorkPool& operator=(const OccupiedWorkPool&) = delete;

    // Lets the pool's threads go back to its queue.
    void release() {
        if (count_ > 0) {
            gate_.release(count_);
            count_ = 0;
        }
    }

  private:
    QThreadPool& threads_;
    int count_ = 0;
    std::counting_semaphore<1024> started_{0};
    std::counting_semaphore<1024> gate_{0};
};
