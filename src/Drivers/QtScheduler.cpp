#include "QtScheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace {

class TimerWork final : public ScheduledWork {
public:
    explicit TimerWork(QTimer* timer) : timer_(timer) {}

    void cancel() override {
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
        }
        timer_ = nullptr;
    }
    bool isCancelled() const override { return cancelled_; }

private:
    QPointer<QTimer> timer_;
    bool cancelled_ = false;
};

} // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Work work) {
    QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

std::shared_ptr<ScheduledWork> QtScheduler::postAfter(Duration delay, Work work) {
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto handle = std::make_shared<TimerWork>(timer);
    std::weak_ptr<TimerWork> weakHandle = handle;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weakHandle, work = std::move(work)] {
        timer->deleteLater();
        auto owner = weakHandle.lock();
        if (owner && owner->isCancelled()) {
            return;
        }
        work();
    });
    timer->start(std::chrono::milliseconds(delay));
    return handle;
}
