#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// Shows what changes at most once a display's frame, however often it changes (a counter, a log or
// a terminal that follows a busy guest changes thousands of times a second, but nobody reads more
// than a frame's worth). A change after a quiet interval is shown at the end of its event-loop
// turn, with the turn's other changes; changes within an interval after that are shown together
// when the interval ends. Nothing is dropped: what is shown is always the latest state.
//
// It paces either a view's refresh (the view reads its model again) or a widget's drawing (the
// widget's content changes at once and only its repaint waits: updates are held for the rest of
// the interval and the whole widget is drawn once when it ends).
class FramePacer final : public QObject {
  public:
    static constexpr int defaultRate = 60; // frames a second at most

    // Paces `refresh`, owned by `parent`.
    FramePacer(QObject* parent, std::function<void()> refresh, int perSecond = defaultRate);
    // Paces the drawing of `widget`, which owns the pacer. A hidden widget is never held.
    explicit FramePacer(QWidget* widget, int perSecond = defaultRate);

    // Called after each change of what is shown.
    void changed();
    // Shows a pending change now (a view becoming visible, a test that looks).
    void flush();
    // Whether a change waits for the end of the turn or of the interval.
    bool isPending() const { return pending_; }
    // Whether the paced widget's drawing is held until the interval ends.
    bool isHoldingDrawing() const { return holding_; }

  private:
    void run();

    std::function<void()> refresh_;
    QPointer<QWidget> drawn_;
    const qint64 intervalNanoseconds_;
    QElapsedTimer sinceRun_;
    QTimer timer_;
    bool pending_ = false;
    bool holding_ = false;
};
