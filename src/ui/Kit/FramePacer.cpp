#include "ui/Kit/FramePacer.h"

#include <algorithm>
#include <utility>

FramePacer::FramePacer(QObject* parent, std::function<void()> refresh, int perSecond)
    : QObject(parent), refresh_(std::move(refresh)),
      intervalNanoseconds_(1'000'000'000 / std::max(1, perSecond)), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::run);
}

void FramePacer::changed() {
    if (pending_) {
        return;
    }
    pending_ = true;
    const qint64 since = sinceRun_.isValid() ? sinceRun_.nsecsElapsed() : intervalNanoseconds_;
    // After a quiet interval the timer runs at the end of this turn, after the turn's other
    // changes; otherwise when the interval since the last refresh ends.
    const qint64 left = std::max<qint64>(0, intervalNanoseconds_ - since);
    timer_.start(static_cast<int>((left + 999'999) / 1'000'000));
}

void FramePacer::flush() {
    if (pending_) {
        timer_.stop();
        run();
    }
}

void FramePacer::run() {
    pending_ = false;
    sinceRun_.start();
    refresh_();
}
