#include "library/ManualPdfReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <poll.h>
#include <string_view>
#include <unistd.h>

#include "common/FileFailure.h"
#include "library/ManualPdfReaderAnswer.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace library {

namespace {

using Failure = SoftwareLibraryManualFailure;

// Runs the reader program with `arguments` under the limits and answers what it wrote, once it ended
// well within the deadline. `what` names the work for the log of a quit that gives up on it. The
// program is stopped and reaped on every way out.
QByteArray runReader(const QStringList& arguments, const QString& what, std::chrono::milliseconds deadline,
                     const PdfReaderLimits& limits, const common::CancellationToken& cancel) {
    cancel.throwIfCancelled();
    const QString program = pdfReaderProgram();
    if (program.isEmpty()) {
        throw Failure(Failure::Kind::response);
    }
    platform::describeWork(what);
    // Nobody waits for the answer once the program ends: the reader is stopped then too.
    const common::CancellationToken ending = platform::WorkPool::ending();
    const std::unique_ptr<common::ChildProgram> started = startPdfReader(program, arguments, limits);
    common::ChildProgram& child = *started;
    child.closeInput(); // it is asked nothing: its input ends at once
    const QDeadlineTimer timer(deadline);
    // The answer is taken as it arrives, and never more than one byte past the cap, so a reader that
    // writes without end is stopped at the cap instead of filling this program's memory first. It is
    // whole once the output has ended and the program has ended too.
    QByteArray answer;
    bool writing = true;
    bool running = true;
    char buffer[65536];
    while (writing || running) {
        pollfd ready[2] = {{writing ? child.output() : -1, POLLIN, 0},
                           {running ? child.ended() : -1, POLLIN, 0}};
        const int polled = ::poll(ready, 2, common::ChildProgram::pollMilliseconds);
        if (polled < 0 && errno != EINTR) {
            throw Failure(Failure::Kind::response);
        }
        if (polled > 0 && ready[0].revents != 0) {
            const qint64 room = limits.answerBytes + 1 - answer.size();
            const ssize_t got = ::read(child.output(), buffer,
                                       static_cast<std::size_t>(std::min<qint64>(room, sizeof buffer)));
            if (got == 0) {
                writing = false;
            } else if (got > 0) {
                answer.append(buffer, got);
            } else if (errno != EINTR && errno != EAGAIN) {
                throw Failure(Failure::Kind::response);
            }
        }
        // Without a process descriptor to wait on, the program's end is asked for at each turn.
        if (running && ((polled > 0 && ready[1].revents != 0) || (child.ended() < 0 && child.hasEnded()))) {
            running = false;
        }
        if (cancel.isCancelled() || ending.isCancelled()) {
            throw common::OperationCancelled();
        }
        if (timer.hasExpired() || answer.size() > limits.answerBytes) {
            throw Failure(Failure::Kind::response);
        }
    }
    if (!child.exitedWell()) {
        throw Failure(Failure::Kind::response);
    }
    return answer;
}

// This program's environment, with the reader told to draw offscreen: it needs no display.
std::vector<std::string> offscreenEnvironment() {
    const std::string platform("QT_QPA_PLATFORM=");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, platform.size()) != platform) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(platform + "offscreen");
    return environment;
}

} // namespace

std::unique_ptr<common::ChildProgram> startPdfReader(const QString& program, const QStringList& arguments,
                                                     const PdfReaderLimits& limits) {
    common::ChildProgram::Options options;
    options.program = QFile::encodeName(program).toStdString();
    for (const QString& argument : arguments) {
        options.arguments.push_back(QFile::encodeName(argument).toStdString());
    }
    options.environment = offscreenEnvironment();
    // A file that makes the PDF library take memory without end ends the reader, not this program.
    options.memoryBytes = limits.memoryBytes;
    options.fileBytes = limits.fileBytes;
    try {
        return std::make_unique<common::ChildProgram>(options);
    } catch (const common::FileFailure&) {
        throw Failure(Failure::Kind::response);
    }
}

QString pdfReaderProgram() {
    const QString name = QString::fromLatin1(pdfReaderProgramName);
    QStringList places;
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        places << folder + QStringLiteral("/../libexec/tessarine/") + name << folder + u'/' + name;
    }
    places << QStringLiteral(TESSARINE_PDF_READER_BUILT_AT);
    for (const QString& place : places) {
        const QFileInfo file(place);
        if (file.isFile() && file.isExecutable()) {
            return file.absoluteFilePath();
        }
    }
    return {};
}

PdfManualPages readPdfPagesApart(const QString& path, std::chrono::milliseconds deadline,
                                 const common::CancellationToken& cancel) {
    return readPdfPagesApart(path, deadline, PdfReaderLimits{}, cancel);
}

PdfManualPages readPdfPagesApart(const QString& path, std::chrono::milliseconds deadline,
                                 const PdfReaderLimits& limits, const common::CancellationToken& cancel) {
    const QByteArray answer =
        runReader({path}, QStringLiteral("the PDF reader program on %1").arg(QFileInfo(path).fileName()),
                  deadline, limits, cancel);
    std::optional<PdfManualPages> pages = decodePdfReaderAnswer(answer);
    if (!pages || pages->texts.empty()) {
        throw Failure(Failure::Kind::response);
    }
    return *std::move(pages);
}

} // namespace library
