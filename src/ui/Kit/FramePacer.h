#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

// Runs a view's refresh at most a display's frame rate, however often what it shows changes (a
// counter or a log that follows a busy guest changes thousands of times a second, but nobody reads
// more than a frame's worth). A change after a quiet interval is shown at the end of its event-loop
// turn, with the turn's other changes; changes within an interval after that are shown together
// when the interval ends. Nothing is dropped: the refresh reads the latest state.
class FramePacer final : public QObject {
  public:
    static constexpr int defaultRate = 60; // refreshes a second at most

    FramePacer(QObject* parent, std::function<void()> refresh, int perSecond = defaultRate);

    // Called after each change of what the refresh shows.
    void changed();
    // Runs a pending refresh now (a view becoming visible, a test that looks).
    void flush();
    // Whether a refresh is waiting for the end of the turn or of the interval.
    bool isPending() const { return pending_; }

  private:
    void run();

    std::function<void()> refresh_;
    const qint64 intervalNanoseconds_;
    QElapsedTimer sinceRun_;
    QTimer timer_;
    bool pending_ = false;
};
