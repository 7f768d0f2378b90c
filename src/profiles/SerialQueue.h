#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <utility>

// Runs jobs one at a time, in the order given, on one background thread. The futures it hands
// out can be awaited on the main thread (QCoro) or waited for in tests. Destroying the queue waits
// for the jobs already queued.
class SerialQueue {
  public:
    SerialQueue() : pool_(std::make_unique<QThreadPool>()) {
        pool_->setMaxThreadCount(1);
        pool_->setExpiryTimeout(-1);
    }
    ~SerialQueue() { pool_->waitForDone(); }
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    template <typename Job> auto run(Job job) { return QtConcurrent::run(pool_.get(), std::move(job)); }

  private:
    std::unique_ptr<QThreadPool> pool_;
};
