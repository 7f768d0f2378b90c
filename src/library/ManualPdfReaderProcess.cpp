#include "library/ManualPdfReaderProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace library {

namespace {

using Failure = SoftwareLibraryManualFailure;

bool writeAll(int descriptor, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(descriptor, bytes.constData() + written,
                                     static_cast<std::size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            return false; // the program has ended (its input is closed)
        }
        written += step;
    }
    return true;
}

} // namespace

PdfReaderProcess::PdfReaderProcess(QString path, std::chrono::milliseconds deadline, PdfReaderLimits limits,
                                   QString program)
    : path_(std::move(path)), deadline_(deadline), limits_(limits), program_(std::move(program)) {}

PdfReaderProcess::~PdfReaderProcess() {
    close();
    const std::lock_guard lock(drawing_);
    end();
}

void PdfReaderProcess::close() {
    const std::lock_guard lock(state_);
    closed_ = true;
    if (running_) {
        running_->kill(); // end() clears running_ before it lets the program go
    }
}

bool PdfReaderProcess::closed() const {
    const std::lock_guard lock(state_);
    return closed_;
}

bool PdfReaderProcess::failed() const {
    const std::lock_guard lock(state_);
    return failed_;
}

std::vector<int> PdfReaderProcess::pagesAsked() const {
    const std::lock_guard lock(state_);
    return asked_;
}

int PdfReaderProcess::starts() const {
    const std::lock_guard lock(state_);
    return starts_;
}

std::vector<PdfPagePicture> PdfReaderProcess::draw(const std::vector<int>& pages, QSize box,
                                                   const common::CancellationToken& cancel) {
    if (pages.empty() || box.isEmpty()) {
        return {};
    }
    std::optional<std::vector<PdfPagePicture>> pictures;
    serve(
        encodePdfPageRequest(pages, box), pages,
        QStringLiteral("the PDF reader program drawing pages of %1").arg(QFileInfo(path_).fileName()),
        [&](QByteArray answer) {
            pictures = decodePdfPagePictures(answer, pages, box);
            return pictures.has_value();
        },
        cancel);
    return *std::move(pictures);
}

std::vector<QRectF> PdfReaderProcess::selectionBounds(int page, int start, int length,
                                                      const common::CancellationToken& cancel) {
    std::optional<std::vector<QRectF>> bounds;
    serve(
        encodePdfSelectionRequest(page, start, length), {},
        QStringLiteral("the PDF reader program finding text in %1").arg(QFileInfo(path_).fileName()),
        [&](QByteArray answer) {
            bounds = decodePdfSelectionBounds(answer);
            return bounds.has_value();
        },
        cancel);
    return *std::move(bounds);
}

void PdfReaderProcess::serve(const QByteArray& request, const std::vector<int>& pages, const QString& what,
                             const std::function<bool(QByteArray)>& take,
                             const common::CancellationToken& cancel) {
    // Another question may wait for its answer up to its deadline: this one waits for its turn without
    // missing a cancellation, the program's end or the document's close.
    const common::CancellationToken ending = platform::WorkPool::ending();
    std::unique_lock lock(drawing_, std::defer_lock);
    while (!lock.try_lock_for(std::chrono::milliseconds(common::ChildProgram::pollMilliseconds))) {
        if (cancel.isCancelled() || ending.isCancelled() || closed()) {
            throw common::OperationCancelled();
        }
    }
    if (cancel.isCancelled() || ending.isCancelled()) {
        throw common::OperationCancelled();
    }
    {
        const std::lock_guard state(state_);
        if (closed_) {
            throw common::OperationCancelled();
        }
        if (failed_) {
            throw Failure(Failure::Kind::response);
        }
        asked_.insert(asked_.end(), pages.begin(), pages.end());
    }
    try {
        if (!child_) {
            start();
        }
        platform::describeWork(what);
        if (!take(ask(request, cancel))) {
            throw Failure(Failure::Kind::response);
        }
    } catch (const Failure&) {
        end();
        const std::lock_guard state(state_);
        failed_ = !closed_; // a program stopped by close() did not fail
        if (closed_) {
            throw common::OperationCancelled();
        }
        throw;
    } catch (...) { // cancelled, or out of memory: the program is mid-answer, so it cannot go on
        end();
        throw;
    }
}

void PdfReaderProcess::start() {
    if (program_.isEmpty()) {
        throw Failure(Failure::Kind::response);
    }
    child_ = startPdfReader(program_, QStringList{QStringLiteral("--serve"), path_}, limits_);
    const std::lock_guard state(state_);
    running_ = child_.get();
    ++starts_;
    if (closed_) {
        running_->kill(); // closed while it started: the answer below finds it gone
    }
}

QByteArray PdfReaderProcess::ask(const QByteArray& request, const common::CancellationToken& cancel) {
    // Nobody waits for the answer once the program ends: the reader is stopped then too.
    const common::CancellationToken ending = platform::WorkPool::ending();
    if (!writeAll(child_->input(), request)) {
        throw Failure(Failure::Kind::response); // it ended: the file did not open
    }
    const QDeadlineTimer timer(deadline_);
    // The frame is read as it arrives and no further than its announced length, which is checked
    // against the cap before anything more is read.
    QByteArray frame;
    qint64 expected = -1;
    char buffer[65536];
    while (expected < 0 || frame.size() < 4 + expected) {
        pollfd ready{child_->output(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, common::ChildProgram::pollMilliseconds);
        if (polled > 0) {
            const qint64 wanted = expected < 0 ? 4 - frame.size() : 4 + expected - frame.size();
            const ssize_t got = ::read(child_->output(), buffer,
                                       static_cast<std::size_t>(std::min<qint64>(wanted, sizeof buffer)));
            if (got == 0) {
                if (closed()) {
                    throw common::OperationCancelled();
                }
                throw Failure(Failure::Kind::response); // it ended without answering
            }
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                throw Failure(Failure::Kind::response);
            }
            if (got > 0) {
                frame.append(buffer, got);
            }
            if (expected < 0 && frame.size() == 4) {
                expected = pdfReaderFrameLength(frame);
                if (expected > limits_.answerBytes) {
                    throw Failure(Failure::Kind::response);
                }
                frame.reserve(4 + expected);
            }
        } else if (polled < 0 && errno != EINTR) {
            throw Failure(Failure::Kind::response);
        }
        if (closed() || cancel.isCancelled() || ending.isCancelled()) {
            throw common::OperationCancelled();
        }
        if (timer.hasExpired()) {
            throw Failure(Failure::Kind::response);
        }
    }
    return frame.remove(0, 4);
}

void PdfReaderProcess::end() {
    if (!child_) {
        return;
    }
    {
        // From here close() leaves the program alone: it is about to go.
        const std::lock_guard state(state_);
        running_ = nullptr;
    }
    child_.reset();
}

} // namespace library
