/*
 * Runs TessarineSystemPrinter against small shell scripts in place of `lp` and `lpstat`, so no
 * print system is needed. A FakeCommand writes its script into its own temporary folder, the
 * printer is given that path, and the test then reads back the arguments and input the script
 * recorded. Completions come through this thread's event queue, so the order is submit,
 * waitForSubmissions, then sendPostedEvents while the printer still exists. The later tests cover
 * commands that must be stopped and systems that lack newer kernel calls.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <future>
#include <optional>

#include "Drivers/TessarineSystemPrinter.h"
#include "QtTestApplication.h"

using Format = TessarinePrinterOutputSettings::Format;
using Result = TessarinePrintSubmitter::Result;

namespace {

// A folder with a fake `lp` (or `lpstat`) shell script that records its arguments (one per
// line) and its standard input next to itself, then runs the given tail of script.
class FakeCommand {
  public:
    // A %1 in the tail becomes the folder's path, so a script can save more files there for
    // recorded() to read.
    explicit FakeCommand(const QString& tail) {
        path_ = dir_.filePath("fake-command");
        QFile script(path_);
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1/args'\n")
                         .arg(dir_.path())
                         .toUtf8());
        script.write(tail.arg(dir_.path()).toUtf8());
        // Closing flushes the script and ends the write access; Linux can refuse to execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return path_; }
    // A file that does not exist yet reads as empty, which lets a test poll until the script has
    // written it.
    QByteArray recorded(const QString& name) const {
        QFile file(dir_.filePath(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    QStringList arguments() const {
        // Skipping empty parts removes the one after the last newline, so "-t\nTessarine\n" gives
        // two entries. An empty argument would vanish too and cannot be seen in this list.
        return QString::fromUtf8(recorded("args")).split('\n', Qt::SkipEmptyParts);
    }

  private:
    QTemporaryDir dir_;
    QString path_;
};

// Submits one job and returns its outcome once the completion has run on this thread.
Result submitAndWait(TessarineSystemPrinter& printer, const Bytes& job, const std::string& name,
                     Format format) {
    std::optional<Result> outcome;
    printer.submit(job, name, format, [&](Result r) { outcome = std::move(r); });
    printer.waitForSubmissions();
    // The submission has ended here, but its completion is still only a posted event.
    EXPECT_FALSE(outcome) << "the completion must not run on the submitting call";
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(outcome);
    // The checks above do not end the function, so a missing completion becomes a failure result
    // instead of a read of an empty optional.
    return outcome.value_or(Result::failure("no completion"));
}

} // namespace

TEST(TessarineSystemPrinter, LpArgumentsForDefaultAndNamedPrinters) {
    // An empty name leaves out -d, so lp chooses its default printer.
    EXPECT_EQ(TessarineSystemPrinter::lpArguments("", Format::text),
              (QStringList{"-t", "Tessarine", "-o", "document-format=text/plain"}));
    EXPECT_EQ(TessarineSystemPrinter::lpArguments("Office_Laser", Format::raw),
              (QStringList{"-d", "Office_Laser", "-t", "Tessarine", "-o", "raw"}));
}

TEST(TessarineSystemPrinter, DefaultPrinterTextJobReachesLpAsArgumentsAndStdin) {
    qtTestApplication();
    FakeCommand lp("cat > '%1/stdin'\necho 'request id is Office-7 (1 file(s))'\n");
    TessarineSystemPrinter printer(lp.path());
    Bytes job{'A', 0x0A, 'B'};
    Result outcome = submitAndWait(printer, job, "", Format::text);
    EXPECT_TRUE(outcome.succeeded);
    // The newline that echo adds is not part of the reported text.
    EXPECT_EQ(outcome.text, "request id is Office-7 (1 file(s))");
    EXPECT_EQ(lp.arguments(), (QStringList{"-t", "Tessarine", "-o", "document-format=text/plain"}));
    EXPECT_EQ(lp.recorded("stdin"), QByteArray("A\nB"));
}

TEST(TessarineSystemPrinter, NamedPrinterRawJobIsPassedUntouched) {
    qtTestApplication();
    FakeCommand lp("cat > '%1/stdin'\n");
    TessarineSystemPrinter printer(lp.path());
    Bytes job;
    for (int i = 0; i < 256; ++i) {
        job.push_back(static_cast<std::uint8_t>(i));
    }
    // Shell metacharacters in the name stay one argument: no shell is involved.
    Result outcome = submitAndWait(printer, job, "Office Laser;$(touch x)", Format::raw);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "");
    EXPECT_EQ(lp.arguments(), (QStringList{"-d", "Office Laser;$(touch x)", "-t", "Tessarine", "-o", "raw"}));
    EXPECT_EQ(lp.recorded("stdin"), QByteArray(reinterpret_cast<const char*>(job.data()), 256));
}

TEST(TessarineSystemPrinter, FailureTextIsTheOutputOrTheExitStatus) {
    qtTestApplication();
    // The script prints nothing, so the message has to be built from the exit status.
    FakeCommand silent("exit 1\n");
    TessarineSystemPrinter quiet(silent.path());
    Result outcome = submitAndWait(quiet, Bytes{'x'}, "", Format::text);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "lp exited with status 1");

    FakeCommand talking(
        "echo 'lp: first' ; echo ' lp: The printer or class does not exist.  ' >&2; exit 3\n");
    TessarineSystemPrinter loud(talking.path());
    outcome = submitAndWait(loud, Bytes{'x'}, "Nope", Format::text);
    EXPECT_FALSE(outcome.succeeded);
    // Both streams are reported, and only the ends are trimmed: the two trailing blanks go, while
    // the space before the second "lp:" stays.
    EXPECT_EQ(outcome.text, "lp: first\n lp: The printer or class does not exist.");
}

TEST(TessarineSystemPrinter, AMissingLpIsAStartFailure) {
    qtTestApplication();
    QTemporaryDir dir;
    TessarineSystemPrinter printer(dir.filePath("no-such-lp"));
    Result outcome = submitAndWait(printer, Bytes{'x'}, "", Format::text);
    EXPECT_FALSE(outcome.succeeded);
    // The wording of a start failure is left open; only its presence is checked.
    EXPECT_FALSE(outcome.text.empty());
}

// Each amount is far above the usual 64 KiB pipe buffer. A parent that wrote all 4 MiB before
// reading would block on the input pipe while the child blocks on its error pipe, so the pipes
// must be served together.
TEST(TessarineSystemPrinter, BigPipesInBothDirectionsDoNotDeadlock) {
    qtTestApplication();
    // The child fills its error pipe before it reads any input, then echoes the input back.
    FakeCommand lp(
        "head -c 1048576 /dev/zero | tr '\\0' e >&2\ncat > '%1/stdin'\nhead -c 1048576 /dev/zero\n");
    TessarineSystemPrinter printer(lp.path());
    Bytes job(4 * 1024 * 1024, 'j');
    Result outcome = submitAndWait(printer, job, "", Format::raw);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(lp.recorded("stdin").size(), 4 * 1024 * 1024);
}

// The child exits without reading, and 8 MiB cannot fit in the pipe, so writing meets a closed
// pipe. By default that raises SIGPIPE, which would end the test program. The outcome must still
// be the child's own message and status.
TEST(TessarineSystemPrinter, AChildThatIgnoresItsInputDoesNotHurtTheApplication) {
    qtTestApplication();
    FakeCommand lp("echo refused >&2\nexit 2\n");
    TessarineSystemPrinter printer(lp.path());
    Result outcome = submitAndWait(printer, Bytes(8 * 1024 * 1024, 'j'), "", Format::raw);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "refused");
}

TEST(TessarineSystemPrinter, CompletionIsDroppedWhenThePrinterIsGone) {
    qtTestApplication();
    FakeCommand lp("cat > /dev/null\n");
    bool called = false;
    {
        TessarineSystemPrinter printer(lp.path());
        printer.submit(Bytes{'x'}, "", Format::text, [&](Result) { called = true; });
        printer.waitForSubmissions();
    }
    // The submission ended inside the block, but no events were sent there, so the completion was
    // still undelivered when the printer was destroyed.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}

TEST(TessarineSystemPrinter, AvailablePrintersOneNamePerNonEmptyLine) {
    FakeCommand lpstat("printf 'Office_Laser\\n\\nlabel printer \\r\\nPDF\\n'\necho warning >&2\n");
    // Only the line ending is removed: "label printer \r" keeps its trailing space, the blank line
    // is skipped, and the warning on standard error does not become a name.
    EXPECT_EQ(TessarineSystemPrinter::availablePrinters(lpstat.path()),
              (QStringList{"Office_Laser", "label printer ", "PDF"}));
    EXPECT_EQ(lpstat.arguments(), QStringList{"-e"});
}

TEST(TessarineSystemPrinter, AvailablePrintersIsEmptyWhenListingFails) {
    // The name printed before the failure must not be returned as a partial list.
    FakeCommand failing("echo Office\nexit 1\n");
    EXPECT_TRUE(TessarineSystemPrinter::availablePrinters(failing.path()).isEmpty());
    EXPECT_TRUE(TessarineSystemPrinter::availablePrinters("/nonexistent/lpstat").isEmpty());
}

// A print server that never answers: `lp` never ends. The program's end does not wait for it past
// its deadline: finish() stops the command, the submission ends with a failure, and nothing of it
// is left running. A command past its own deadline is stopped the same way, with a failure that
// says so.
TEST(TessarineSystemPrinter, ACommandThatNeverEndsIsStoppedAtTheDeadline) {
    qtTestApplication();
    // exec replaces the shell with sleep under the same process id, so the recorded number is that
    // of the command that must be stopped.
    FakeCommand lp("echo $$ > '%1/pid'\nexec sleep 1000\n");
    TessarineSystemPrinter printer(lp.path());
    std::optional<Result> outcome;
    printer.submit(Bytes{'x'}, "", Format::raw, [&](Result r) { outcome = std::move(r); });
    // Once the command runs, the end comes with a deadline already passed.
    QDeadlineTimer started(30'000);
    while (lp.recorded("pid").isEmpty() && !started.hasExpired()) {
        QThread::msleep(10);
    }
    const pid_t child = lp.recorded("pid").trimmed().toInt();
    // Unreadable text converts to 0, and kill() with process id 0 would address the test's own
    // process group.
    ASSERT_GT(child, 0);
    testing::internal::CaptureStderr();
    // Runs on a second thread so that this one can limit its wait to 30 seconds.
    auto ending = std::async(std::launch::async, [&] { printer.finish(std::chrono::steady_clock::now()); });
    const bool ended = ending.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "the end waited for lp";
    // The log says what the end gave up on.
    EXPECT_NE(said.find("the print command fake-command (process " + std::to_string(child) +
                        ") did not end in time at the quit and was stopped"),
              std::string::npos)
        << said;
    printer.waitForSubmissions();
    // Signal 0 sends nothing and only checks that the process exists. An ended but unreaped child
    // still counts as existing, so this also shows that it was reaped.
    EXPECT_NE(::kill(child, 0), 0) << "lp is still running";
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->succeeded);

    FakeCommand slow("exec sleep 1000\n");
    const auto run = TessarineSystemPrinter::run(slow.path(), {}, nullptr, std::chrono::milliseconds(0));
    EXPECT_FALSE(run.output);
    // The message names the last part of the path, not the whole path, and gives the limit in
    // seconds, so 0 ms reads as 0.
    EXPECT_EQ(run.errorDescription,
              QStringLiteral("fake-command did not finish within 0 seconds and was stopped."));
}

// On a system without process descriptors (Linux before 5.3) or close_range (before 5.9) print jobs
// and the printer list still work, and a command past its deadline is still stopped and reaped.
TEST(TessarineSystemPrinter, JobsAndListingsWorkWithoutPidfdOrCloseRange) {
    qtTestApplication();
    common::ChildProgram::setSystemFeatures({.processDescriptor = false, .closeRange = false});
    FakeCommand lp("cat > '%1/stdin'\necho 'request id is Office-8 (1 file(s))'\n");
    TessarineSystemPrinter printer(lp.path());
    // 256 KiB is more than a pipe usually holds, so the input has to go through in several writes.
    const Result outcome = submitAndWait(printer, Bytes(256 * 1024, 'p'), "Office", Format::raw);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.text, "request id is Office-8 (1 file(s))");
    EXPECT_EQ(lp.recorded("stdin").size(), 256 * 1024);

    FakeCommand lpstat("printf 'Office\\nPDF\\n'\n");
    EXPECT_EQ(TessarineSystemPrinter::availablePrinters(lpstat.path()), (QStringList{"Office", "PDF"}));

    FakeCommand slow("echo $$ > '%1/pid'\nexec sleep 1000\n");
    const auto run = TessarineSystemPrinter::run(slow.path(), {}, nullptr, std::chrono::milliseconds(0));
    EXPECT_FALSE(run.output);
    const pid_t child = slow.recorded("pid").trimmed().toInt();
    // With a deadline of zero the script may be stopped before it writes its process id. The
    // number is then 0, and kill(0, 0) would succeed on the test's own group and fail the check
    // wrongly.
    if (child > 0) {
        EXPECT_NE(::kill(child, 0), 0) << "the stopped command is still there";
    }
    // The setting outlives this test, so the defaults are put back for those that follow. Only
    // EXPECT checks stand above, because a failing ASSERT would return before this line.
    common::ChildProgram::setSystemFeatures({});
}
