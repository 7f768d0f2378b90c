#include "Drivers/TessarineSystemPrinter.h"

#include "platform/OffThread.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <set>
#include <sys/types.h>

namespace {

// A child that stops reading its input must not kill the application with SIGPIPE.
void ignoreBrokenPipes() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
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
    std::set<qint64> children; // the print commands running now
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
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        result.errorDescription = process.errorString();
        return result;
    }
    const qint64 child = process.processId();
    if (watch) {
        watch(child, true);
    }
    if (input && !input->isEmpty()) {
        process.write(*input);
    }
    // Closed once everything is written. While waiting, QProcess feeds the input and drains both
    // output pipes together, so a child that fills one pipe cannot stall the other.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(static_cast<int>(deadline.count()));
    if (!finished) {
        process.kill();
        process.waitForFinished(-1); // a killed child is gone at once
    }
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
    Output output;
    output.standardOutput = process.readAllStandardOutput();
    output.standardError = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit) {
        result.errorDescription = process.errorString();
        return result;
    }
    output.status = process.exitCode();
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
                                                    [&shared](qint64 child, bool running) {
                                                        std::lock_guard lock(shared->mutex);
                                                        if (running) {
                                                            shared->children.insert(child);
                                                        } else {
                                                            shared->children.erase(child);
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
    for (qint64 child : shared_->children) {
        ::kill(static_cast<pid_t>(child), SIGKILL);
        std::fprintf(stderr,
                     "Tessarine: the print command %s (process %lld) did not end in time at the quit and was "
                     "stopped; its job was not printed.\n",
                     qPrintable(command), static_cast<long long>(child));
    }
    std::fflush(stderr);
    // A stopped command's submission ends at once.
    shared_->idle.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->running == 0; });
}
