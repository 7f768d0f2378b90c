#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Holds a widget's repaints to a steady rate while what it shows changes faster than anyone can
// read (a log or a terminal following a busy guest). The content itself changes at once, so the
// widget always holds all of it; only the drawing waits, for at most one interval, and then
// shows everything that changed meanwhile. A change after a quiet interval is drawn at once,
// with the other changes of the same event-loop turn.
class RepaintPacer final : public QObject {
  public:
    static constexpr int defaultRate = 60; // repaints a second at most

    explicit RepaintPacer(QWidget* widget, int perSecond = defaultRate);

    // Called after each change of the widget's content (or of its children's).
    void changed();
    // Whether drawing is held until the interval ends.
    bool isHolding() const { return holding_; }

  private:
    void release();

    QWidget* widget_;
    const qint64 intervalNanoseconds_;
    QElapsedTimer sinceDrawn_;
    QTimer release_;
    bool holding_ = false;
    // A change was let through in this event-loop turn: the rest of the turn's changes go with it.
    bool turnOpen_ = false;
};
