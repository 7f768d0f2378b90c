#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace common {

// A program this program runs, started the one way it starts child programs: with vfork, so nothing
// of this program's memory is copied for it (with fork every page written afterwards is copied on its
// first write, and the thread that writes pays for it); under the given limits, enforced by the
// system; with its standard input and output as pipes held here (its errors too, or nowhere); with no
// other descriptor of this program's; with signals blocked until it execs, so no handler of this
// program runs in it, and SIGPIPE back at its default.
//
// The object reaps the program; nobody else does. Its end is seen through a process descriptor
// (pidfd), or where the system has none by asking for its status each time a caller's wait times out.
// kill() may be called from any thread: it never signals an id once the program is reaped, since the
// id may be another process's by then. Everything else is used by one thread at a time.
class ChildProgram {
  public:
    struct Options {
        std::string program; // a path: no search through PATH
        std::vector<std::string> arguments;
        // The environment, "NAME=value" each; none: this program's.
        std::optional<std::vector<std::string>> environment;
        // Address space (RLIMIT_AS) and size of any file it writes (RLIMIT_FSIZE); none: unlimited.
        std::optional<std::uint64_t> memoryBytes;
        std::optional<std::uint64_t> fileBytes;
        // Its standard error is a pipe (errors()), or goes nowhere.
        bool keepErrors = false;
    };

    // What starts use of the system. Each is on unless turned off here (tests turn them off to run
    // the fallbacks); a start that finds the system without one turns it off for later starts.
    struct SystemFeatures {
        bool processDescriptor = true; // pidfd_open (Linux 5.3)
        bool closeRange = true;        // close_range (Linux 5.9)
    };
    static SystemFeatures systemFeatures();
    static void setSystemFeatures(SystemFeatures features);

    // Throws FileFailure(system, program, errno) when the program cannot be started or run.
    explicit ChildProgram(const Options& options);
    // Stops the program unless it was reaped, and reaps it.
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // How often a caller waiting on the program looks at it (its end, where there is no process
    // descriptor to wait on), at a deadline and at a cancellation.
    static constexpr int pollMilliseconds = 50;

    pid_t pid() const { return pid_; }
    // The writing end of its standard input: -1 once closed.
    int input() const { return input_; }
    // The reading ends of its standard output and error (-1 when closed, or errors not kept).
    int output() const { return output_; }
    int errors() const { return errors_; }
    // Readable (to poll()) once the program has ended; -1 without a process descriptor, where
    // hasEnded() is asked instead.
    int ended() const { return ended_; }

    void closeInput();
    void closeOutput();
    void closeErrors();
    // Whether the program has ended, without waiting and without reaping it.
    bool hasEnded();
    // Waits for the program to end and reaps it (once); answers its wait status.
    int wait();
    // It exited with status 0 (waits for it).
    bool exitedWell();
    // Kills the program unless it was reaped. Any thread.
    void kill();
    // Kills the program unless it was reaped, closes its pipes and reaps it.
    void stop();

  private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
    int ended_ = -1;
    std::mutex reaping_; // guards reaped_ against kill() from another thread
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace common
