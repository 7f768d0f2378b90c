#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

class WorkPool;

// The end of the program, once it began (BackgroundWorkEnding::begin): waits for work (a serial
// queue going away with its object, a last flush) last until the quit's deadline at most, and not
// at all once the quit is hurried (a termination signal during the end). A wait given up calls the
// quit's give-up, which ends the process: the work still runs and what it uses must not be torn
// down.
namespace quit {
// The quit begins (a quit already under way stays as it is); end(): the quit's owner is gone, the
// waits are unbounded again.
void begin(std::chrono::steady_clock::time_point deadline, std::function<void()> giveUp);
void end();
// Whether a quit began (any thread).
bool begun();
// The waits still ahead end at once, when a quit began (async-signal-safe: a signal handler calls
// it).
void hurry() noexcept;
// Waits for the pool's jobs: within the quit's deadline once it began (then, when they did not
// end, logs them and gives up), else until they end.
void waitFor(WorkPool& pool);
} // namespace quit

// The end of the application's background work. The quit begins it; it finishes when everything
// else of the application is gone (the application holds it first, so it goes last): the named work
// pools (OffThread.h) are drained until the quit's deadline. A job still running then is named on standard
// error, and the process ends at once with the quit's status instead of waiting for it: a print server or a
// PDF file that never answers must not hold the program's end.
class BackgroundWorkEnding {
  public:
    // How long after the quit begins its background work may still run. Print commands get the
    // first part of it (EngineEnvironment::deviceOutputDeadline).
    static constexpr std::chrono::milliseconds quitDeadline{4500};
    // Ends the process with the status, without waiting for anything (the default: _exit).
    using GiveUp = std::function<void(int status)>;

    explicit BackgroundWorkEnding(GiveUp giveUp = {});
    ~BackgroundWorkEnding();
    BackgroundWorkEnding(const BackgroundWorkEnding&) = delete;
    BackgroundWorkEnding& operator=(const BackgroundWorkEnding&) = delete;

    // The quit begins, to end with `status`; its deadline counts from now. Only the first call counts.
    void begin(int status);
    // Drains the pools (once): answers whether every job ended before the deadline. Without a quit
    // begun, the deadline counts from this call.
    bool finish();

  private:
    GiveUp giveUp_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    int status_ = 0;
    bool finished_ = false;
};

} // namespace platform
