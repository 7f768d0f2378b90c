#include "library/ManualPdfReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#include "library/ManualPdfReaderAnswer.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace library {

namespace {

using Failure = SoftwareLibraryManualFailure;

// How often a waiting reader looks at its deadline and its cancellation.
constexpr int pollMilliseconds = 50;

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(5'000);
}

// Runs the reader program with `arguments` under the limits and answers what it wrote, once it ended
// well within the deadline. `what` names the work for the log of a quit that gives up on it.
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
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Set in the child between fork and exec: a file that makes the PDF library take memory without
    // end ends the reader, not this program.
    process.setChildProcessModifier([memory = limits.memoryBytes, file = limits.fileBytes] {
        const rlimit memoryLimit{memory, memory};
        const rlimit fileLimit{file, file};
        if (::setrlimit(RLIMIT_AS, &memoryLimit) != 0 || ::setrlimit(RLIMIT_FSIZE, &fileLimit) != 0) {
            ::_exit(3);
        }
    });
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        throw Failure(Failure::Kind::response);
    }
    const QDeadlineTimer timer(deadline);
    QByteArray answer;
    // The answer is taken as it arrives, one pipe's worth at a time, so a reader that writes without
    // end is stopped at the cap instead of filling this program's memory first.
    const auto takeAnswer = [&] {
        answer += process.readAllStandardOutput();
        return answer.size() <= limits.answerBytes;
    };
    while (process.state() != QProcess::NotRunning) {
        if (!process.waitForReadyRead(pollMilliseconds)) {
            process.waitForFinished(0); // nothing to read: notice a reader that has ended
        }
        const bool withinCap = takeAnswer();
        if (cancel.isCancelled() || ending.isCancelled()) {
            stop(process);
            throw common::OperationCancelled();
        }
        if (timer.hasExpired() || !withinCap) {
            stop(process);
            throw Failure(Failure::Kind::response);
        }
    }
    if (!takeAnswer() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw Failure(Failure::Kind::response);
    }
    return answer;
}

} // namespace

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

std::vector<QString> readPdfPageTextsApart(const QString& path, std::chrono::milliseconds deadline,
                                           const common::CancellationToken& cancel) {
    return readPdfPageTextsApart(path, deadline, PdfReaderLimits{}, cancel);
}

std::vector<QString> readPdfPageTextsApart(const QString& path, std::chrono::milliseconds deadline,
                                           const PdfReaderLimits& limits,
                                           const common::CancellationToken& cancel) {
    const QByteArray answer =
        runReader({path}, QStringLiteral("the PDF reader program on %1").arg(QFileInfo(path).fileName()),
                  deadline, limits, cancel);
    std::optional<std::vector<QString>> pages = decodePdfReaderAnswer(answer);
    if (!pages || pages->empty()) {
        throw Failure(Failure::Kind::response);
    }
    return *std::move(pages);
}

} // namespace library
