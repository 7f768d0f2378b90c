#pragma once

// Pieces shared by the benchmarks that run a real host on the Qt event loop: a console that drops
// the host's lines, a paint counter, the stall probe and a guest that feeds the host at a steady rate.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>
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

// Nanoseconds on the machine's monotonic clock, the same in every thread and process.
inline qint64 monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Longest gap between two ticks of a 1 ms timer, from start() on. With skipFirstGap the first
// gap does not count: it holds the first layout and paint of a window shown just before.
// Beside the gap on the wall clock it keeps the most CPU time the probing thread used between two
// ticks: on a loaded machine a long gap may be time the thread waited for a processor, while the
// busy figure is work the event loop did without coming back to its timers.
// With recordStallsOver(ms), it also keeps each gap of at least that length, split into the
// thread's CPU time, the time it waited on the kernel's run queue for a processor, and the rest,
// in which it was blocked (waiting for another thread, a lock or the kernel).
class StallProbe {
  public:
    struct Stall {
        qint64 start = 0; // monotonicNanoseconds()
        qint64 end = 0;
        qint64 busy = 0;   // the thread's CPU time
        qint64 queued = 0; // time runnable but waiting for a processor
        double milliseconds() const { return static_cast<double>(end - start) / 1e6; }
        qint64 blocked() const { return std::max<qint64>(0, end - start - busy - queued); }
    };

    explicit StallProbe(bool skipFirstGap = false) : skipFirstGap_(skipFirstGap) {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    ~StallProbe() {
        if (schedstat_ >= 0) {
            close(schedstat_);
        }
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // Keeps every gap of at least milliseconds from now on; call on the probing thread.
    void recordStallsOver(double milliseconds) {
        recordOver_ = static_cast<qint64>(milliseconds * 1e6);
        schedstat_ = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }
    const std::vector<Stall>& stalls() const { return stalls_; }

    void start() {
        longest_ = 0;
        longestBusy_ = 0;
        ticks_ = 0;
        clock_.start();
        last_ = 0;
        lastBusy_ = threadCPUNanoseconds();
        lastAt_ = monotonicNanoseconds();
        lastQueued_ = queuedNanoseconds();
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
    // The thread's time on the run queue so far (the second field of its schedstat), or 0.
    qint64 queuedNanoseconds() const {
        if (schedstat_ < 0) {
            return 0;
        }
        char text[96];
        const ssize_t length = pread(schedstat_, text, sizeof text - 1, 0);
        if (length <= 0) {
            return 0;
        }
        text[length] = 0;
        char* rest = nullptr;
        std::strtoll(text, &rest, 10);
        return std::strtoll(rest, nullptr, 10);
    }
    void tick() {
        const auto now = clock_.nsecsElapsed();
        const auto busy = threadCPUNanoseconds();
        if (ticks_ > 0 || !skipFirstGap_) {
            longest_ = std::max(longest_, now - last_);
            longestBusy_ = std::max(longestBusy_, busy - lastBusy_);
        }
        if (recordOver_ > 0) {
            const qint64 at = monotonicNanoseconds();
            const qint64 queued = queuedNanoseconds();
            if (at - lastAt_ >= recordOver_ && (ticks_ > 0 || !skipFirstGap_)) {
                stalls_.push_back({lastAt_, at, busy - lastBusy_, queued - lastQueued_});
            }
            lastAt_ = at;
            lastQueued_ = queued;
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
    qint64 recordOver_ = 0;
    int schedstat_ = -1;
    qint64 lastAt_ = 0;
    qint64 lastQueued_ = 0;
    std::vector<Stall> stalls_;
};

// A thread that does nothing but sleep 1 ms at a time and keeps each gap of at least a threshold
// between two wake-ups. It needs next to no processor time, so a gap it sees is the machine's: the
// kernel found no processor for it, or the virtual processor it ran on was not running. A stall of
// the main thread at the same moment is likely the machine's too.
class IdleThreadProbe {
  public:
    struct Gap {
        qint64 start = 0; // monotonicNanoseconds()
        qint64 end = 0;
        double milliseconds() const { return static_cast<double>(end - start) / 1e6; }
    };

    explicit IdleThreadProbe(double thresholdMilliseconds)
        : threshold_(static_cast<qint64>(thresholdMilliseconds * 1e6)), thread_([this] { run(); }) {}
    ~IdleThreadProbe() {
        stop_ = true;
        thread_.join();
    }
    IdleThreadProbe(const IdleThreadProbe&) = delete;
    IdleThreadProbe& operator=(const IdleThreadProbe&) = delete;

    std::vector<Gap> gaps() const {
        const std::lock_guard lock(mutex_);
        return gaps_;
    }
    // The longest gap that overlaps the interval [start, end], in milliseconds, or 0.
    double longestOverlapping(qint64 start, qint64 end) const {
        const std::lock_guard lock(mutex_);
        double longest = 0;
        for (const Gap& gap : gaps_) {
            if (gap.start < end && gap.end > start) {
                longest = std::max(longest, gap.milliseconds());
            }
        }
        return longest;
    }

  private:
    void run() {
        qint64 last = monotonicNanoseconds();
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const qint64 now = monotonicNanoseconds();
            if (now - last >= threshold_) {
                const std::lock_guard lock(mutex_);
                gaps_.push_back({last, now});
            }
            last = now;
        }
    }
    qint64 threshold_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Gap> gaps_;
    std::thread thread_;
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
