#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/ChildProgram.h"
#include "common/FileFailure.h"

namespace {

using common::ChildProgram;

// What a program writes on its standard output (and error, when kept) after reading `input`, and
// whether it exited with status 0.
struct Ran {
    std::string output;
    bool exitedWell = false;
};

std::string readToEnd(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    return text;
}

Ran run(const ChildProgram::Options& options, const std::string& input) {
    ChildProgram child(options);
    EXPECT_EQ(::write(child.input(), input.data(), input.size()), static_cast<ssize_t>(input.size()));
    child.closeInput();
    Ran ran;
    ran.output = readToEnd(child.output());
    if (child.errors() >= 0) {
        ran.output += readToEnd(child.errors());
    }
    ran.exitedWell = child.exitedWell();
    return ran;
}

ChildProgram::Options shell(const char* script) {
    ChildProgram::Options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    return options;
}

// The "SigIgn:" line a child started now should show: the dispositions this test process inherited
// (whoever started it may ignore signals, such as the C library's own real-time ones, that no program
// can set back), with SIGPIPE at its default, which the start puts back.
std::string expectedIgnoredLine() {
    const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const std::string status = readToEnd(file);
    ::close(file);
    const auto at = status.find("SigIgn:\t");
    if (at == std::string::npos) {
        return {};
    }
    const auto start = at + 8;
    const auto hex = status.substr(start, status.find('\n', start) - start);
    const unsigned long long ignored = std::stoull(hex, nullptr, 16) & ~(1ULL << (SIGPIPE - 1));
    char line[64];
    std::snprintf(line, sizeof line, "SigIgn:\t%016llx\n", ignored);
    return line;
}

// Puts the system features back as they were when the test ends.
class Features {
  public:
    explicit Features(ChildProgram::SystemFeatures features) { ChildProgram::setSystemFeatures(features); }
    ~Features() { ChildProgram::setSystemFeatures({}); }
};

// A child is started the same way with or without the system's process descriptors and its
// close_range: limits in place, its input and output the pipes, its errors nowhere or a pipe, none of
// this program's other files, signals as they were, SIGPIPE at its default; and it is reaped.
TEST(ChildProgram, StartsUnderItsLimitsWithNothingElseOfThisProgramsAroundWithOrWithoutTheFallbacks) {
    // A file this program holds open without close-on-exec, which no child may inherit.
    const int held = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::dup2(held, 200), 200);
    ::close(held);
    const std::string ignoredLine = expectedIgnoredLine();
    // This program ignores SIGPIPE, as the application does.
    const auto previousPipe = std::signal(SIGPIPE, SIG_IGN);

    struct Case {
        const char* name;
        ChildProgram::Options options;
        std::string input;
        std::string output;
        bool exitedWell;
    };
    const auto with = [](ChildProgram::Options options, auto change) {
        change(options);
        return options;
    };
    const Case cases[] = {
        {"input and output", shell("read line; echo \"got $line\""), "hello\n", "got hello\n", true},
        {"memory limit in KiB",
         with(shell("ulimit -v"), [](auto& o) { o.memoryBytes = 1ULL << 30; }),
         {},
         "1048576\n",
         true},
        {"file size limit", with(shell("ulimit -f"), [](auto& o) { o.fileBytes = 0; }), {}, "0\n", true},
        {"no limit asked", shell("ulimit -f"), {}, "unlimited\n", true},
        {"errors go nowhere", shell("readlink /proc/$$/fd/2"), {}, "/dev/null\n", true},
        {"errors kept apart",
         with(shell("echo out; echo err >&2"), [](auto& o) { o.keepErrors = true; }),
         {},
         "out\nerr\n",
         true},
        {"no other descriptor",
         shell("[ -e /proc/$$/fd/200 ] && echo inherited || echo closed"),
         {},
         "closed\n",
         true},
        {"the environment given",
         with(shell("echo \"$ONLY:$HOME\""),
              [](auto& o) { o.environment = std::vector<std::string>{"ONLY=this"}; }),
         {},
         "this:\n",
         true},
        // The shell would unblock signals itself: the program that reads its own mask and dispositions
        // is started directly.
        {"no signal blocked or ignored",
         ChildProgram::Options{"/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {}, {}, {}, false},
         {},
         "SigBlk:\t0000000000000000\n" + ignoredLine,
         true},
        {"a status other than 0", shell("exit 3"), {}, {}, false},
    };
    for (const bool descriptor : {true, false}) {
        for (const bool range : {true, false}) {
            const Features features({descriptor, range});
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (descriptor ? "" : ", without pidfd") +
                             (range ? "" : ", without close_range"));
                const Ran ran = run(c.options, c.input);
                EXPECT_EQ(ran.output, c.output);
                EXPECT_EQ(ran.exitedWell, c.exitedWell);
            }
        }
    }
    std::signal(SIGPIPE, previousPipe);
    ::close(200);
}

// Its end is seen through the process descriptor, or without one by asking; either way it is reaped
// once, and a stopped child leaves no process behind, not even one that has ended.
TEST(ChildProgram, AnEndIsSeenAndReapedWithOrWithoutAProcessDescriptor) {
    for (const bool descriptor : {true, false}) {
        SCOPED_TRACE(descriptor ? "with pidfd" : "without pidfd");
        const Features features({descriptor, true});
        ChildProgram quick(shell("read line; exit 4"));
        EXPECT_EQ(quick.ended() >= 0, descriptor);
        EXPECT_FALSE(quick.hasEnded());
        ASSERT_EQ(::write(quick.input(), "\n", 1), 1);
        while (!quick.hasEnded()) {
            std::this_thread::yield();
        }
        // Ended but not reaped: the id is still the child's, so a kill now reaches nothing else.
        EXPECT_EQ(::kill(quick.pid(), 0), 0);
        const int status = quick.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
        EXPECT_EQ(quick.wait(), status);
        EXPECT_EQ(::kill(quick.pid(), 0), -1);

        ChildProgram waiting(shell("read line"));
        const pid_t pid = waiting.pid();
        ASSERT_EQ(::kill(pid, 0), 0);
        // Stopped from another thread while this one waits for it.
        std::thread stopper([&waiting] { waiting.kill(); });
        EXPECT_FALSE(waiting.exitedWell());
        stopper.join();
        waiting.kill(); // reaped: signals nothing
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(ChildProgram, AProgramThatCannotRunIsAStartFailureWithItsReason) {
    for (const bool descriptor : {true, false}) {
        const Features features({descriptor, descriptor});
        try {
            ChildProgram missing(ChildProgram::Options{"/nonexistent/program", {}, {}, {}, {}, false});
            ADD_FAILURE() << "started";
        } catch (const common::FileFailure& failure) {
            EXPECT_EQ(failure.errorNumber(), ENOENT);
            EXPECT_EQ(failure.path(), "/nonexistent/program");
        }
    }
}

} // namespace
