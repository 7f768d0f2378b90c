#include "Drivers/TessarineSystemPrinter.h"

#include "platform/OffThread.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/FileFailure.h"

namespace {

// A child that stops reading its input must not kill the application with SIGPIPE.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Reads what is there now from one of the child's outputs; closes it at its end or on an error.
void drain(common::ChildProgram& child, int descriptor, QByteArray& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0 || errno != EAGAIN) {
                descriptor == child.output() ? child.closeOutput() : child.closeErrors();
            }
            return;
        }
    }
}

// Feeds the input to the child and collects its output and errors together, so that a child that
// fills one pipe cannot stall the other, until it has ended and what it wrote is read (true), or
// until the deadline (false). What a descendant of the child still holds open is not waited for.
bool exchange(common::ChildProgram& child, const QByteArray& input, TessarineSystemPrinter::Output& output,
              const QDeadlineTimer& timer) {
    for (const int descriptor : {child.input(), child.output(), child.errors()}) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    }
    qsizetype written = 0;
    if (input.isEmpty()) {
        child.closeInput();
    }
    for (;;) {
        pollfd ready[4] = {{child.input(), POLLOUT, 0},
                           {child.output(), POLLIN, 0},
                           {child.errors(), POLLIN, 0},
                           {child.ended(), POLLIN, 0}};
        const auto wait =
            std::clamp<qint64>(timer.remainingTime(), 0, common::ChildProgram::pollMilliseconds);
        if (::poll(ready, 4, static_cast<int>(wait)) < 0 && errno != EINTR) {
            return false;
        }
        if (ready[0].revents != 0) {
            const ssize_t step = ::write(child.input(), input.constData() + written,
                                         static_cast<std::size_t>(input.size() - written));
            if (step > 0) {
                written += step;
            }
            // All written, or the child stopped reading (it closed its input, or ended).
            if (written == input.size() || (step < 0 && errno != EAGAIN && errno != EINTR)) {
                child.closeInput();
            }
        }
        if (ready[1].revents != 0) {
            drain(child, child.output(), output.standardOutput);
        }
        if (ready[2].revents != 0) {
            drain(child, child.errors(), output.standardError);
        }
        // Without a process descriptor to wait on, the child's end is asked for at each turn.
        if (ready[3].revents != 0 || (child.ended() < 0 && child.hasEnded())) {
            for (const int descriptor : {child.output(), child.errors()}) {
                if (descriptor >= 0) {
                    drain(child, descriptor,
                          descriptor == child.output() ? output.standardOutput : output.standardError);
                }
            }
            return true;
        }
        if (timer.hasExpired()) {
            return false;
        }
    }
}

QString textOf(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// What submissions share with the printer: the object on the printer's thread that receives the
// completions (cleared, under the lock, when the printer goes away) and the count of submissions
// under way.
struct TessarineSystemPrinter::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    QObject* receiver = nullptr;
    int running = 0;
    std::set<common::ChildProgram*> children; // the print commands running now
};

TessarineSystemPrinter::TessarineSystemPrinter(QString lpPath)
    : lpPath_(std::move(lpPath)), shared_(std::make_shared<Shared>()) {
    shared_->receiver = new QObject();
}

TessarineSystemPrinter::~TessarineSystemPrinter() {
    std::lock_guard lock(shared_->mutex);
    // Completions already posted to the receiver are discarded with it.
    delete shared_->receiver;
    shared_->receiver = nullptr;
}

QStringList TessarineSystemPrinter::lpArguments(const QString& printerName, Format format) {
    QStringList arguments;
    if (!printerName.isEmpty()) {
        arguments << "-d" << printerName;
    }
    arguments << "-t"
              << "Tessarine";
    arguments << "-o" << (format == Format::raw ? "raw" : "document-format=text/plain");
    return arguments;
}

TessarineSystemPrinter::RunResult
TessarineSystemPrinter::run(const QString& program, const QStringList& arguments, const QByteArray* input,
                            std::chrono::milliseconds deadline, const ChildWatch& watch) {
    ignoreBrokenPipes();
    RunResult result;
    common::ChildProgram::Options options;
    options.program = QFile::encodeName(program).toStdString();
    for (const QString& argument : arguments) {
        options.arguments.push_back(QFile::encodeName(argument).toStdString());
    }
    options.keepErrors = true;
    std::unique_ptr<common::ChildProgram> started;
    try {
        started = std::make_unique<common::ChildProgram>(options);
    } catch (const common::FileFailure& failure) {
        result.errorDescription = QString::fromLocal8Bit(failure.what());
        return result;
    }
    common::ChildProgram& child = *started;
    if (watch) {
        watch(child, true);
    }
    const QDeadlineTimer timer(deadline);
    Output output;
    const bool finished = exchange(child, input ? *input : QByteArray(), output, timer);
    if (!finished) {
        child.kill();
    }
    const int status = child.wait();
    if (watch) {
        watch(child, false);
    }
    if (!finished) {
        result.errorDescription =
            QStringLiteral("%1 did not finish within %2 seconds and was stopped.")
                .arg(QFileInfo(program).fileName())
                .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
        return result;
    }
    if (!WIFEXITED(status)) {
        result.errorDescription = QStringLiteral("%1 crashed.").arg(QFileInfo(program).fileName());
        return result;
    }
    output.status = WEXITSTATUS(status);
    result.output = std::move(output);
    return result;
}

QStringList TessarineSystemPrinter::availablePrinters(const QString& lpstatPath) {
    RunResult result = run(lpstatPath, {"-e"}, nullptr, listDeadline);
    if (!result.output || result.output->status != 0) {
        return {};
    }
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\v\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    return QString::fromUtf8(result.output->standardOutput).split(lineBreak, Qt::SkipEmptyParts);
}

void TessarineSystemPrinter::submit(Bytes payload, std::string printerName, Format format,
                                    Completion completion) {
    QStringList arguments = lpArguments(textOf(printerName), format);
    QByteArray input(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size()));
    Bytes().swap(payload);
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    // The job hands its result to the receiver itself, so its future is not kept.
    // On the pool that waits for child programs, so that a slow print server never holds up other
    // background work of the application.
    (void)platform::offThread(platform::WorkPool::processes(), [shared = shared_, program = lpPath_,
                                                                arguments = std::move(arguments),
                                                                input = std::move(input),
                                                                completion =
                                                                    std::move(completion)]() mutable {
        platform::describeWork(QStringLiteral("the print command %1").arg(QFileInfo(program).fileName()));
        RunResult run = TessarineSystemPrinter::run(program, arguments, &input, printDeadline,
                                                    [&shared](common::ChildProgram& child, bool running) {
                                                        std::lock_guard lock(shared->mutex);
                                                        if (running) {
                                                            shared->children.insert(&child);
                                                        } else {
                                                            shared->children.erase(&child);
                                                        }
                                                    });
        Result outcome;
        if (!run.output) {
            outcome = Result::failure(run.errorDescription.toStdString());
        } else {
            QString text =
                QString::fromUtf8(run.output->standardOutput + run.output->standardError).trimmed();
            if (run.output->status != 0) {
                if (text.isEmpty()) {
                    text = QStringLiteral("lp exited with status %1").arg(run.output->status);
                }
                outcome = Result::failure(text.toStdString());
            } else {
                outcome = Result::success(text.toStdString());
            }
        }
        std::lock_guard lock(shared->mutex);
        if (shared->receiver && completion) {
            QMetaObject::invokeMethod(
                shared->receiver,
                [completion = std::move(completion), outcome = std::move(outcome)] { completion(outcome); },
                Qt::QueuedConnection);
        }
        if (--shared->running == 0) {
            shared->idle.notify_all();
        }
    });
}

void TessarineSystemPrinter::waitForSubmissions() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [&] { return shared_->running == 0; });
}

void TessarineSystemPrinter::finish(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(shared_->mutex);
    if (shared_->idle.wait_until(lock, deadline, [&] { return shared_->running == 0; })) {
        return;
    }
    const QString command = QFileInfo(lpPath_).fileName();
    // A child in the set is still there (it leaves the set before it goes), and its kill() never
    // signals a command already reaped, whose id may be another process's by now.
    for (common::ChildProgram* child : shared_->children) {
        child->kill();
        std::fprintf(stderr,
                     "Tessarine: the print command %s (process %lld) did not end in time at the quit and was "
                     "stopped; its job was not printed.\n",
                     qPrintable(command), static_cast<long long>(child->pid()));
    }
    std::fflush(stderr);
    // A stopped command's submission ends at once.
    shared_->idle.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->running == 0; });
}
