/*
 * Follows one network reply to a complete body or an error, then resumes the coroutine in waiter_.
 * checkHead vets the status and headers before readBody takes any bytes, and onFinished runs both
 * again for whatever the earlier signals left. Success and failure both end in finish, which sets
 * done_ and releases the reply, after which takeResult rethrows the error or hands over the body.
 */
#include "updates/AppUpdateExchange.h"

#include "updates/AppUpdateError.h"

AppUpdateExchange::AppUpdateExchange(QNetworkReply* reply, qsizetype largestBody,
                                     int exchangeTimeoutMilliseconds)
    : reply_(reply), largestBody_(largestBody) {
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { readBody(); });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(std::make_exception_ptr(
            AppUpdateTransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."))));
    });
    // Started once and not restarted when data arrives, so it limits the whole exchange and not
    // just the pauses in it.
    deadline_.start(exchangeTimeoutMilliseconds);
}

AppUpdateExchange::~AppUpdateExchange() {
    if (reply_) {
        // Must come before abort, which emits finished at once and would call back into an object
        // being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void AppUpdateExchange::cancel() {
    fail(std::make_exception_ptr(AppUpdateCancelled()));
}

QByteArray AppUpdateExchange::takeResult() {
    if (error_) {
        std::rethrow_exception(error_);
    }
    // Moves the body out, so the result can be taken only once.
    return std::move(body_);
}

void AppUpdateExchange::checkHead() {
    if (done_ || headChecked_ || !reply_) {
        return;
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return; // no answer yet
    }
    headChecked_ = true;
    if (status.toInt() != 200) {
        fail(std::make_exception_ptr(AppUpdateFailure(AppUpdateError::httpFailure)));
        return;
    }
    // The media type without parameters such as the character set, compared in lower case.
    const QByteArray mediaType = reply_->rawHeader("Content-Type").split(';').first().trimmed().toLower();
    // "Application/JSON; charset=utf-8" passes, since it is cut and lowered to "application/json".
    if (mediaType != "application/json") {
        fail(std::make_exception_ptr(AppUpdateFailure(AppUpdateError::httpFailure)));
        return;
    }
    // Only an early refusal. An answer that declares no length, or too small a one, is still held
    // to the limit in readBody.
    if (reply_->hasRawHeader("Content-Length")) {
        bool ok = false;
        const qlonglong declared = reply_->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || declared > largestBody_) {
            fail(std::make_exception_ptr(AppUpdateFailure(AppUpdateError::tooLarge)));
        }
    }
}

void AppUpdateExchange::readBody() {
    checkHead();
    if (done_ || !headChecked_ || !reply_) {
        return;
    }
    // Never hold more than one byte past the limit, whatever the answer declared.
    const qint64 room = largestBody_ - body_.size();
    // With a limit of 100 and 90 bytes held, up to 11 are read: reaching 101 proves the body too
    // large, while exactly 100 is accepted.
    body_ += reply_->read(room + 1);
    if (body_.size() > largestBody_) {
        body_.clear();
        fail(std::make_exception_ptr(AppUpdateFailure(AppUpdateError::tooLarge)));
    } else if (reply_->bytesAvailable() > 0) {
        // Reached only after a read that gave less than was asked for, since a full one goes past
        // the limit and fails above.
        readBody();
    }
}

void AppUpdateExchange::onFinished() {
    if (done_ || !reply_) {
        return;
    }
    // Comes before the error test because Qt also reports statuses such as 404 as reply errors.
    // This way they end as httpFailure and not as a transport error.
    checkHead();
    if (done_) {
        return;
    }
    if (reply_->error() != QNetworkReply::NoError) {
        fail(std::make_exception_ptr(AppUpdateTransportError(reply_->error(), reply_->errorString())));
        return;
    }
    if (!headChecked_) {
        fail(std::make_exception_ptr(AppUpdateFailure(AppUpdateError::httpFailure))); // not an HTTP answer
        return;
    }
    readBody();
    if (!done_) {
        finish();
    }
}

void AppUpdateExchange::fail(std::exception_ptr error) {
    // The first outcome stands: a cancel or time-out after the end changes nothing.
    if (done_) {
        return;
    }
    error_ = std::move(error);
    finish();
}

void AppUpdateExchange::finish() {
    done_ = true;
    deadline_.stop();
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        // As in the destructor, disconnected first so that the finished signal from abort does not
        // come back here.
        reply->disconnect(this);
        reply->abort(); // a refused answer's body is not read further
        reply->deleteLater();
    }
    // Resume on a later turn: the reply's signal handlers are still on the stack, and the
    // coroutine may destroy this exchange as soon as it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Empty if nothing is waiting. It is cleared before the resume, and nothing after that
            // touches this object, which may be gone.
            if (auto waiter = std::exchange(waiter_, nullptr)) {
                waiter.resume();
            }
        },
        Qt::QueuedConnection);
}
