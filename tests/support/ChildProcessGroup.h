#pragma once

// A helper program that a test starts in a process group of its own. Ending it ends the whole group,
// so whatever the program started in turn (a shell, a sleep...) goes with it: nothing outlives the test
// or keeps its output open after it. Header only, plain POSIX.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

class ChildProcessGroup {
  public:
    // How long the group has to leave after SIGTERM before it is killed.
    static constexpr std::chrono::seconds termGrace{5};

    // Starts arguments[0] (a path) with the test's environment as the leader of a new group; pid() is
    // -1 when it could not be started.
    explicit ChildProcessGroup(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t started = -1;
        if (!argv.empty() && argv[0] &&
            posix_spawn(&started, argv[0], nullptr, &attributes, argv.data(), environ) == 0) {
            pid_ = started;
        }
        posix_spawnattr_destroy(&attributes);
    }
    ChildProcessGroup(const ChildProcessGroup&) = delete;
    ChildProcessGroup& operator=(const ChildProcessGroup&) = delete;
    ChildProcessGroup(ChildProcessGroup&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcessGroup& operator=(ChildProcessGroup&&) = delete;
    ~ChildProcessGroup() { end(); }

    pid_t pid() const { return pid_; }

    // Waits until the leader exits by itself and returns its wait status (-1 when none was started);
    // whatever it left running in its group is killed.
    int wait() {
        if (pid_ <= 0) {
            return -1;
        }
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        return reap();
    }

    // Ends the whole group: SIGTERM, then SIGKILL for whatever is left after termGrace; the leader is
    // reaped. Nothing when it was never started or has been ended already.
    void end() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + termGrace;
        while (!leaderExited() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reap();
    }

  private:
    // Whether the leader has exited; it stays a zombie (so its pid, the group's id, is not reused).
    bool leaderExited() const {
        siginfo_t info{};
        info.si_pid = 0;
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    // Kills what is left of the group while the leader's zombie still holds the group's id, then reaps
    // the leader.
    int reap() {
        ::kill(-pid_, SIGKILL);
        int status = -1;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

    pid_t pid_ = -1;
};
