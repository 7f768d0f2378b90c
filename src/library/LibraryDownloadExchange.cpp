/*
 * Carries one network reply from its signals to a single outcome. The head is checked before body
 * bytes are read, and the pieces go to the consumer as they arrive. Failure, cancellation,
 * time-out and success all end in finish, which sets done_, lets go of the reply and wakes the
 * waiting coroutine; signals that come later find done_ set and do nothing.
 */
#include "library/LibraryDownloadExchange.h"

#include "common/CancellationToken.h"
#include "library/LibraryDownload.h"

namespace library {

namespace {
std::exception_ptr refused(LibraryDownloadRefused::Kind kind) {
    return std::make_exception_ptr(LibraryDownloadRefused(kind));
}
} // namespace

LibraryDownloadExchange::LibraryDownloadExchange(QNetworkReply* reply,
                                                 std::function<bool(const QUrl&)> accepts, qint64 largest,
                                                 std::function<void(const QByteArray&)> consume,
                                                 int exchangeTimeoutMilliseconds)
    : reply_(reply), accepts_(std::move(accepts)), largest_(largest), consume_(std::move(consume)) {
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (done_ || !reply_) {
            return;
        }
        if (accepts_(target)) {
            emit reply_->redirectAllowed();
        } else {
            fail(refused(LibraryDownloadRefused::Kind::response));
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { readBody(); });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(std::make_exception_ptr(
            LibraryTransportError(QNetworkReply::TimeoutError, QStringLiteral("The download timed out."))));
    });
    // Limits the whole exchange, redirects included; arriving data does not restart it.
    deadline_.start(exchangeTimeoutMilliseconds);
}

// Still holds a reply only when the exchange ended without finish; disconnecting first keeps abort
// from calling back into a half-destroyed object.
LibraryDownloadExchange::~LibraryDownloadExchange() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void LibraryDownloadExchange::cancel() {
    fail(std::make_exception_ptr(common::OperationCancelled()));
}

void LibraryDownloadExchange::takeResult() {
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void LibraryDownloadExchange::checkHead() {
    if (done_ || headChecked_ || !reply_) {
        return;
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status has arrived yet, so the check is left for a later signal.
    if (!status.isValid()) {
        return;
    }
    const int code = status.toInt();
    if (code >= 300 && code < 400 && reply_->hasRawHeader("Location")) {
        return; // a redirect being decided; its own answer comes later
    }
    // Set before the verdict, so the head is judged once although three handlers ask for it.
    headChecked_ = true;
    if (code != 200 || !reply_->url().isValid() || !accepts_(reply_->url())) {
        fail(refused(LibraryDownloadRefused::Kind::response));
        return;
    }
    if (reply_->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qlonglong declared = reply_->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        // An absent or unreadable length is let through here, because readBody counts the bytes
        // really received.
        if (ok && declared > largest_) {
            fail(refused(LibraryDownloadRefused::Kind::oversized));
        }
    }
}

void LibraryDownloadExchange::readBody() {
    checkHead();
    while (!done_ && headChecked_ && reply_ && reply_->bytesAvailable() > 0) {
        // Never take in more than one byte past the limit.
        const QByteArray piece = reply_->read(std::min<qint64>(largest_ - received_ + 1, 65'536));
        received_ += piece.size();
        // With a limit of 10 and 10 bytes received, one more byte is asked for; if it comes, the
        // count is 11 and the download is refused.
        if (received_ > largest_) {
            fail(refused(LibraryDownloadRefused::Kind::oversized));
            return;
        }
        try {
            consume_(piece);
        } catch (...) {
            // The consumer's own exception is kept and reaches the caller through takeResult.
            fail(std::current_exception());
            return;
        }
    }
}

void LibraryDownloadExchange::onFinished() {
    if (done_ || !reply_) {
        return;
    }
    checkHead();
    if (done_) {
        return;
    }
    if (reply_->error() == QNetworkReply::InsecureRedirectError ||
        reply_->error() == QNetworkReply::TooManyRedirectsError) {
        fail(refused(LibraryDownloadRefused::Kind::response)); // a redirect that is not followed
        return;
    }
    if (reply_->error() != QNetworkReply::NoError) {
        fail(std::make_exception_ptr(LibraryTransportError(reply_->error(), reply_->errorString())));
        return;
    }
    if (!headChecked_) {
        fail(refused(LibraryDownloadRefused::Kind::response));
        return;
    }
    // Takes in what is still buffered, which may itself end in a failure; hence the test of done_
    // afterwards.
    readBody();
    if (!done_) {
        finish();
    }
}

void LibraryDownloadExchange::fail(std::exception_ptr error) {
    // The first outcome stands, so a cancellation after the end changes nothing.
    if (done_) {
        return;
    }
    error_ = std::move(error);
    finish();
}

void LibraryDownloadExchange::finish() {
    done_ = true;
    deadline_.stop();
    if (reply_) {
        // The member is cleared and the signals are cut before abort, which emits finished and
        // would otherwise enter onFinished again.
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Queued because the resumed coroutine may destroy this object while one of its handlers is
    // still on the stack. The handle is taken out before use, so it is resumed at most once; if
    // nobody waits yet, await_ready later sees done_ and does not suspend.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (auto waiter = std::exchange(waiter_, nullptr)) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}

} // namespace library
