#include "Drivers/QtScheduler.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <map>

namespace {
using SteadyClock = std::chrono::steady_clock;
// Entries are ordered by due time, then by the order in which they were posted.
using Key = std::pair<SteadyClock::time_point, std::uint64_t>;
} // namespace

struct QtScheduler::Queue {
    std::map<Key, Work> entries;
    std::uint64_t nextSequence = 0;
    QTimer* timer = nullptr; // owned by the scheduler's context

    // Arms the timer for the earliest entry (or stops it when there is none).
    void rearm() {
        if (entries.empty()) {
            timer->stop();
            return;
        }
        auto wait = entries.begin()->first.first - SteadyClock::now();
        // Round up: running a little late is fine, running early would find nothing due.
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
        timer->start(std::max(milliseconds, std::chrono::milliseconds(0)));
    }

    // Runs every entry that is due, one at a time: work may post or cancel other entries.
    void runDue() {
        for (;;) {
            auto first = entries.begin();
            if (first == entries.end() || first->first.first > SteadyClock::now()) {
                break;
            }
            Work work = std::move(first->second);
            entries.erase(first);
            work();
        }
        rearm();
    }
};

namespace {

class QueuedWork final : public common::ScheduledWork {
  public:
    QueuedWork(std::weak_ptr<QtScheduler::Queue> queue, Key key) : queue_(std::move(queue)), key_(key) {}

    void cancel() override {
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        if (auto queue = queue_.lock()) {
            // Keys are never reused, so an entry that already ran is simply not found.
            bool wasFirst = !queue->entries.empty() && queue->entries.begin()->first == key_;
            if (queue->entries.erase(key_) > 0 && wasFirst) {
                queue->rearm();
            }
        }
    }
    bool isCancelled() const override { return cancelled_; }

  private:
    std::weak_ptr<QtScheduler::Queue> queue_;
    Key key_;
    bool cancelled_ = false;
};

} // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()), queue_(std::make_shared<Queue>()) {
    queue_->timer = new QTimer(context_.get());
    queue_->timer->setSingleShot(true);
    queue_->timer->setTimerType(Qt::PreciseTimer);
    Queue* queue = queue_.get();
    QObject::connect(queue_->timer, &QTimer::timeout, context_.get(), [queue] { queue->runDue(); });
}

QtScheduler::~QtScheduler() {
    // The context (and with it the timer) goes first, so nothing runs while the queue is cleared.
    context_.reset();
}

void QtScheduler::post(Work work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

std::shared_ptr<common::ScheduledWork> QtScheduler::postAfter(Duration delay, Work work) {
    Key key{SteadyClock::now() + delay, queue_->nextSequence++};
    bool earliest = queue_->entries.empty() || key < queue_->entries.begin()->first;
    queue_->entries.emplace(key, std::move(work));
    if (earliest || !queue_->timer->isActive()) {
        queue_->rearm();
    }
    return std::make_shared<QueuedWork>(queue_, key);
}

std::size_t QtScheduler::pendingCount() const {
    return queue_->entries.size();
}
