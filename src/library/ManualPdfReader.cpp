#include "library/ManualPdfReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <optional>

#include "library/ManualPdfReaderAnswer.h"
#include "library/SoftwareLibraryManualFailure.h"

namespace library {

namespace {

using Failure = SoftwareLibraryManualFailure;

// The most the reader program may answer: the text of a manual of the largest accepted size.
constexpr qint64 largestAnswer = 128LL * 1024 * 1024;

// How often a waiting reader looks at its deadline and its cancellation.
constexpr int pollMilliseconds = 50;

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished(5'000);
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
    cancel.throwIfCancelled();
    const QString program = pdfReaderProgram();
    if (program.isEmpty()) {
        throw Failure(Failure::Kind::response);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {path});
    if (!process.waitForStarted(-1)) {
        throw Failure(Failure::Kind::response);
    }
    const QDeadlineTimer timer(deadline);
    QByteArray answer;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(pollMilliseconds);
        answer += process.readAllStandardOutput();
        if (cancel.isCancelled()) {
            stop(process);
            throw common::OperationCancelled();
        }
        if (timer.hasExpired() || answer.size() > largestAnswer) {
            stop(process);
            throw Failure(Failure::Kind::response);
        }
    }
    answer += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        answer.size() > largestAnswer) {
        throw Failure(Failure::Kind::response);
    }
    std::optional<std::vector<QString>> pages = decodePdfReaderAnswer(answer);
    if (!pages || pages->empty()) {
        throw Failure(Failure::Kind::response);
    }
    return *std::move(pages);
}

} // namespace library
