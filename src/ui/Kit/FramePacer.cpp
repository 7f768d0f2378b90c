#include "ui/Kit/FramePacer.h"

#include <QWidget>
#include <algorithm>
#include <utility>

FramePacer::FramePacer(QObject* parent, std::function<void()> refresh, int perSecond)
    : QObject(parent), refresh_(std::move(refresh)),
      intervalNanoseconds_(1'000'000'000 / std::max(1, perSecond)), timer_(this) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FramePacer::run);
}

FramePacer::FramePacer(QWidget* widget, int perSecond) : FramePacer(widget, nullptr, perSecond) {
    drawn_ = widget;
}

void FramePacer::changed() {
    if (pending_) {
        return;
    }
    const qint64 since = sinceRun_.isValid() ? sinceRun_.nsecsElapsed() : intervalNanoseconds_;
    const qint64 left = std::max<qint64>(0, intervalNanoseconds_ - since);
    if (drawn_) {
        if (!drawn_->isVisible()) {
            return;
        }
        if (left > 0) {
            // Updates asked for meanwhile are dropped; the whole widget is drawn when the
            // interval ends.
            holding_ = true;
            drawn_->setUpdatesEnabled(false);
        }
    }
    pending_ = true;
    // After a quiet interval the timer runs at the end of this turn, after the turn's other
    // changes; otherwise when the interval since the last frame ends.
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
    if (std::exchange(holding_, false) && drawn_) {
        drawn_->setUpdatesEnabled(true);
        // Drawn now: an update left for later would meet the next change, which may hold the
        // drawing again before the update is handled.
        drawn_->repaint();
    }
    if (refresh_) {
        refresh_();
    }
}
