#include <gtest/gtest.h>

#include <QByteArray>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "library/ManualPdfReaderChild.h"

namespace {

using library::PdfReaderChild;
using library::PdfReaderLimits;

// What a program started as the reader program is writes on its standard output after reading
// `input`, and whether it exited with status 0. `command` is the program, then its arguments.
struct Ran {
    QByteArray output;
    bool exitedWell = false;
};

Ran run(const QStringList& command, const PdfReaderLimits& limits, const QByteArray& input) {
    PdfReaderChild child(command.front(), command.mid(1), limits);
    EXPECT_EQ(::write(child.input(), input.constData(), static_cast<std::size_t>(input.size())),
              input.size());
    child.closeInput();
    Ran ran;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(child.output(), buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        ran.output.append(buffer, std::max<ssize_t>(got, 0));
    }
    ran.exitedWell = child.exitedWell();
    return ran;
}

QStringList shell(const char* script) {
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromUtf8(script)};
}

// The program is started the same way whoever asks: limits in place, its input and output the pipes,
// its errors nowhere, none of this program's other files, no display, signals as they were.
TEST(PdfReaderChild, StartsTheProgramUnderItsLimitsWithNothingElseOfThisProgramsAround) {
    // A file this program holds open without close-on-exec, which no child may inherit.
    const int held = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::dup2(held, 200), 200);
    ::close(held);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("TESSARINE_CHILD_TEST", "kept");

    struct Case {
        const char* name;
        QStringList command;
        PdfReaderLimits limits;
        QByteArray input;
        QByteArray output;
        bool exitedWell;
    };
    const Case cases[] = {
        {"input and output", shell("read line; echo \"got $line\""), {}, "hello\n", "got hello\n", true},
        {"memory limit in KiB", shell("ulimit -v"), {.memoryBytes = 1ULL << 30}, {}, "1048576\n", true},
        {"file size limit", shell("ulimit -f"), {.fileBytes = 0}, {}, "0\n", true},
        {"errors go nowhere", shell("readlink /proc/$$/fd/2"), {}, {}, "/dev/null\n", true},
        {"no other descriptor",
         shell("[ -e /proc/$$/fd/200 ] && echo inherited || echo closed"),
         {},
         {},
         "closed\n",
         true},
        {"no display", shell("echo \"$QT_QPA_PLATFORM\""), {}, {}, "offscreen\n", true},
        {"the rest of the environment", shell("echo \"$TESSARINE_CHILD_TEST\""), {}, {}, "kept\n", true},
        // The shell would unblock signals itself: the program that reads its own mask is started directly.
        {"no signal blocked",
         {QStringLiteral("/bin/grep"), QStringLiteral("SigBlk"), QStringLiteral("/proc/self/status")},
         {},
         {},
         "SigBlk:\t0000000000000000\n",
         true},
        {"a status other than 0", shell("exit 3"), {}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.command, c.limits, c.input);
        EXPECT_EQ(ran.output, c.output);
        EXPECT_EQ(ran.exitedWell, c.exitedWell);
    }
    qunsetenv("TESSARINE_CHILD_TEST");
    qputenv("QT_QPA_PLATFORM", platform);
    ::close(200);
}

TEST(PdfReaderChild, AProgramThatCannotRunEndsBadlyAndAStoppedOneIsReaped) {
    PdfReaderChild missing(QStringLiteral("/nonexistent/tessarine-pdf-reader"), {}, {});
    EXPECT_FALSE(missing.exitedWell());

    PdfReaderChild waiting(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")},
                           {});
    const pid_t pid = waiting.pid();
    ASSERT_EQ(::kill(pid, 0), 0);
    waiting.stop();
    // Reaped: the id names no process of this program's any more, not even one that has ended.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(waiting.exitedWell());
}

} // namespace
