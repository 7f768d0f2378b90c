#pragma once

// Pieces shared by the benchmarks that run a real host on the Qt event loop: a console that drops
// the host's lines, a paint counter, the stall probe and a guest that feeds the host at a steady rate.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <time.h>
#include <utility>
#include <vector>

#include "common/Console.h"

namespace bench {

// Runs on the offscreen platform unless the caller chose one; call before the application is made.
inline void preferOffscreenPlatform() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// How fast the guest goes and for how long: "[rate] [seconds]" on the command line.
struct PacedRun {
    long rate = 0;
    long seconds = 0;
};

// The run the command line asks for, or none (with the usage line printed) when the rate or the
// length is not a positive number.
inline std::optional<PacedRun> pacedRunArguments(int argc, char** argv, long defaultRate, const char* usage) {
    PacedRun run{argc > 1 ? std::strtol(argv[1], nullptr, 10) : defaultRate,
                 argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5};
    if (run.rate <= 0 || run.seconds <= 0) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return std::nullopt;
    }
    return run;
}

class QuietConsole : public common::Console {
  public:
    void writeLine(std::string_view) override {}
};

// The process's CPU time so far (user and system), in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paints of the widgets it is installed on.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Longest gap between two ticks of a 1 ms timer, from start() on. With skipFirstGap the first
// gap does not count: it holds the first layout and paint of a window shown just before.
// Beside the gap on the wall clock it keeps the most CPU time the probing thread used between two
// ticks: on a loaded machine a long gap may be time the thread waited for a processor, while the
// busy figure is work the event loop did without coming back to its timers.
class StallProbe {
  public:
    explicit StallProbe(bool skipFirstGap = false) : skipFirstGap_(skipFirstGap) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        longest_ = 0;
        longestBusy_ = 0;
        ticks_ = 0;
        clock_.start();
        last_ = 0;
        lastBusy_ = threadCPUNanoseconds();
        timer_.start();
    }
    // Stops the probe and answers the longest stall in milliseconds.
    double stop() {
        tick();
        timer_.stop();
        return longestMilliseconds();
    }
    double longestMilliseconds() const { return static_cast<double>(longest_) / 1e6; }
    // The most CPU time of the probing thread between two ticks, in milliseconds.
    double longestBusyMilliseconds() const { return static_cast<double>(longestBusy_) / 1e6; }
    long ticks() const { return ticks_; }

  private:
    static qint64 threadCPUNanoseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    void tick() {
        const auto now = clock_.nsecsElapsed();
        const auto busy = threadCPUNanoseconds();
        if (ticks_ > 0 || !skipFirstGap_) {
            longest_ = std::max(longest_, now - last_);
            longestBusy_ = std::max(longestBusy_, busy - lastBusy_);
        }
        last_ = now;
        lastBusy_ = busy;
        ++ticks_;
    }
    bool skipFirstGap_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 lastBusy_ = 0;
    qint64 longestBusy_ = 0;
    long ticks_ = 0;
};

// A guest that, every millisecond, hands the host the frames due by then at `rate` a second,
// `total` in all, and quits the application 50 ms after the last.
class PacedGuest {
  public:
    using Frames = std::vector<std::uint8_t>;
    // addFrame(index, frames) appends frame number index; send(frames) hands them to the host.
    PacedGuest(long rate, long total, std::function<void(long, Frames&)> addFrame,
               std::function<void(const Frames&)> send)
        : rate_(rate), total_(total), addFrame_(std::move(addFrame)), send_(std::move(send)) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { feed(); });
    }
    void start() {
        clock_.start();
        timer_.start();
    }
    long fed() const { return fed_; }
    double seconds() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

  private:
    void feed() {
        const long due = std::min(total_, static_cast<long>(clock_.nsecsElapsed() / 1000 * rate_ / 1000000));
        Frames frames;
        for (; fed_ < due; ++fed_) {
            addFrame_(fed_, frames);
        }
        if (!frames.empty()) {
            send_(frames);
        }
        if (fed_ >= total_) {
            QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
            timer_.stop();
        }
    }
    long rate_;
    long total_;
    std::function<void(long, Frames&)> addFrame_;
    std::function<void(const Frames&)> send_;
    QTimer timer_;
    QElapsedTimer clock_;
    long fed_ = 0;
};

} // namespace bench
