#pragma once

// Catches the main thread in a long piece of work and writes where it was. The main thread calls
// beat() often (from a 1 ms timer); a watchdog thread notices when the beats stop for longer than
// the threshold and, while they stay away, interrupts the main thread every few milliseconds with
// a signal whose handler records its stack. When the beats come back, a stall in which the main
// thread itself used at least the threshold in CPU time (work, not waiting for a processor), or one
// that lasted at least blockedAtLeast on the wall clock (the thread may have waited for another
// thread or a lock), is written with its samples, symbol names demangled. The binary must export its symbols
// (ENABLE_EXPORTS) for the program's own functions to be named.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace bench {

class StallTracer {
  public:
    // Made on the main thread; writes at most maxStalls stalls to out.
    StallTracer(double thresholdMilliseconds, FILE* out, int maxStalls = 40, double wallMilliseconds = 1e9)
        : threshold_(static_cast<qint64>(thresholdMilliseconds * 1e6)),
          wall_(static_cast<qint64>(wallMilliseconds * 1e6)), out_(out), maxStalls_(maxStalls) {
        main_ = pthread_self();
        pthread_getcpuclockid(main_, &mainClock_);
        // The first backtrace loads the unwinder; it must not happen inside the handler.
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction action {};
        action.sa_handler = &StallTracer::onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        clock_.start();
        beat();
        watchdog_ = std::thread([this] { watch(); });
        // On a loaded machine the watchdog must not wait for a processor itself; a real-time
        // priority needs privileges, and without them it runs as it is.
        sched_param realtime{};
        realtime.sched_priority = 1;
        pthread_setschedparam(watchdog_.native_handle(), SCHED_FIFO, &realtime);
    }
    ~StallTracer() {
        stop_ = true;
        watchdog_.join();
        signal(SIGUSR2, SIG_DFL);
    }
    StallTracer(const StallTracer&) = delete;
    StallTracer& operator=(const StallTracer&) = delete;

    // Called by the main thread whenever its event loop comes round.
    void beat() {
        lastBeatCPU_.store(mainCPU(), std::memory_order_relaxed);
        lastBeat_.store(clock_.nsecsElapsed(), std::memory_order_release);
    }
    int stallsWritten() const { return written_; }

  private:
    static constexpr int maxFrames = 48;
    struct Sample {
        std::array<void*, maxFrames> frames{};
        int depth = 0;
        qint64 at = 0; // since the stall's last beat
    };

    static inline std::array<void*, maxFrames> handlerFrames_{};
    static inline std::atomic<int> handlerDepth_{-1};

    static void onSignal(int) {
        handlerDepth_.store(backtrace(handlerFrames_.data(), maxFrames), std::memory_order_release);
    }

    qint64 mainCPU() const {
        timespec now{};
        clock_gettime(mainClock_, &now);
        return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

    bool sample(Sample& into) {
        handlerDepth_.store(-1);
        if (pthread_kill(main_, SIGUSR2) != 0) {
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            const int depth = handlerDepth_.load(std::memory_order_acquire);
            if (depth >= 0) {
                into.depth = depth;
                std::copy_n(handlerFrames_.begin(), depth, into.frames.begin());
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

    void watch() {
        std::vector<Sample> samples;
        qint64 stallBeat = -1; // the beat the current stall began after, or -1
        qint64 stallCPU = 0;   // the main thread's CPU time at that beat
        qint64 nextSample = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 now = clock_.nsecsElapsed();
            const qint64 beat = lastBeat_.load(std::memory_order_acquire);
            const qint64 beatCPU = lastBeatCPU_.load(std::memory_order_relaxed);
            if (stallBeat >= 0 && beat != stallBeat) {
                // The stall is over: from its last beat to this beat.
                const qint64 busy = beatCPU - stallCPU;
                if ((busy >= threshold_ || beat - stallBeat >= wall_) && written_ < maxStalls_) {
                    write(beat - stallBeat, busy, samples);
                }
                stallBeat = -1;
                samples.clear();
            }
            if (stallBeat < 0 && now - beat > threshold_ / 2) {
                stallBeat = beat;
                stallCPU = beatCPU;
                nextSample = now;
            }
            if (stallBeat >= 0 && now >= nextSample && samples.size() < 24) {
                Sample s;
                s.at = now - stallBeat;
                if (sample(s)) {
                    samples.push_back(s);
                }
                nextSample = now + 5'000'000;
            }
        }
    }

    static std::string demangled(const char* line) {
        // "binary(symbol+0x12) [0x...]": demangle the symbol.
        const char* open = std::strchr(line, '(');
        const char* plus = open ? std::strchr(open, '+') : nullptr;
        if (!open || !plus || plus == open + 1) {
            return line;
        }
        const std::string mangled(open + 1, plus);
        int status = 0;
        char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        std::string result = status == 0 && name ? std::string(name) : mangled;
        std::free(name);
        const std::string binary(line, open);
        return result + "  [" + binary.substr(binary.rfind('/') + 1) + "]";
    }

    void write(qint64 wall, qint64 busyUpTo, const std::vector<Sample>& samples) {
        ++written_;
        std::fprintf(out_, "== stall %d: %.1f ms without a beat, main thread busy %.1f ms, %zu samples\n",
                     written_.load(), static_cast<double>(wall) / 1e6, static_cast<double>(busyUpTo) / 1e6,
                     samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::fprintf(out_, "-- sample %zu at %.1f ms\n", i + 1, static_cast<double>(samples[i].at) / 1e6);
            char** lines = backtrace_symbols(samples[i].frames.data(), samples[i].depth);
            // Frames 0-1 are the handler and the signal trampoline.
            for (int f = 2; lines && f < samples[i].depth; ++f) {
                std::fprintf(out_, "  %s\n", demangled(lines[f]).c_str());
            }
            std::free(lines);
        }
        std::fflush(out_);
    }

    qint64 threshold_;
    qint64 wall_;
    FILE* out_;
    int maxStalls_;
    pthread_t main_{};
    clockid_t mainClock_{};
    QElapsedTimer clock_;
    std::atomic<qint64> lastBeat_{0};
    std::atomic<qint64> lastBeatCPU_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> written_{0};
    std::thread watchdog_;
};

// A benchmark's --stall-stacks FILE: a StallTracer writing to the file, beaten by a 1 ms timer of
// the main thread's event loop while this lives. Traces nothing without a path, or when the file
// cannot be written (failed() says so).
class StallStacks {
  public:
    StallStacks(const char* path, double thresholdMilliseconds, int maxStalls = 60,
                double wallMilliseconds = 1e9) {
        if (path == nullptr) {
            return;
        }
        wanted_ = true;
        out_ = std::fopen(path, "w");
        if (out_ == nullptr) {
            return;
        }
        tracer_ = std::make_unique<StallTracer>(thresholdMilliseconds, out_, maxStalls, wallMilliseconds);
        beat_.setInterval(1);
        QObject::connect(&beat_, &QTimer::timeout, [this] { tracer_->beat(); });
        beat_.start();
    }
    ~StallStacks() {
        beat_.stop();
        tracer_.reset();
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }
    StallStacks(const StallStacks&) = delete;
    StallStacks& operator=(const StallStacks&) = delete;

    // A path was given and its file could not be opened for writing.
    bool failed() const { return wanted_ && out_ == nullptr; }
    bool tracing() const { return tracer_ != nullptr; }
    int stallsWritten() const { return tracer_ ? tracer_->stallsWritten() : 0; }

  private:
    FILE* out_ = nullptr;
    std::unique_ptr<StallTracer> tracer_;
    QTimer beat_;
    bool wanted_ = false;
};

} // namespace bench
