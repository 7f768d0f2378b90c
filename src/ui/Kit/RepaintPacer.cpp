#include "ui/Kit/RepaintPacer.h"

#include <QWidget>
#include <algorithm>

RepaintPacer::RepaintPacer(QWidget* widget, int perSecond)
    : QObject(widget), widget_(widget), intervalNanoseconds_(1'000'000'000 / std::max(1, perSecond)) {
    release_.setSingleShot(true);
    release_.setTimerType(Qt::PreciseTimer);
    connect(&release_, &QTimer::timeout, this, &RepaintPacer::release);
}

void RepaintPacer::changed() {
    if (holding_ || turnOpen_ || !widget_->isVisible()) {
        return;
    }
    if (!sinceDrawn_.isValid() || sinceDrawn_.nsecsElapsed() >= intervalNanoseconds_) {
        // Drawn at the end of this turn, as usual, with every other change of the same turn.
        sinceDrawn_.start();
        turnOpen_ = true;
        QMetaObject::invokeMethod(
            this, [this] { turnOpen_ = false; }, Qt::QueuedConnection);
        return;
    }
    // Drawn again when the interval since the last drawing ends; updates asked for meanwhile
    // are dropped, and enabling updates again repaints the whole widget once.
    holding_ = true;
    widget_->setUpdatesEnabled(false);
    const qint64 left = intervalNanoseconds_ - sinceDrawn_.nsecsElapsed();
    release_.start(static_cast<int>(std::max<qint64>(1, (left + 999'999) / 1'000'000)));
}

void RepaintPacer::release() {
    holding_ = false;
    sinceDrawn_.start();
    widget_->setUpdatesEnabled(true);
    // Drawn now: an update left for later would meet the next change, which may hold the
    // drawing again before the update is handled.
    widget_->repaint();
}
