/*
 * Runs one HTTP request as a coroutine and returns the body or throws why there is none. The
 * session's coroutine builds the request, starts it and waits on a helper object kept in its own
 * frame. That helper listens to the reply's signals: redirects are judged, the head is checked
 * before body bytes are taken, and the body is counted against its cap as it is gathered or handed
 * on. Success, refusal, time-out and cancellation all meet in one finishing step, which records
 * the end, lets go of the reply and resumes the coroutine from the event loop.
 */
#include "platform/HttpsExchange.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>

namespace platform {

const char* HttpsRefused::what() const noexcept {
    return kind_ == Kind::response ? "The server's answer was refused."
                                   : "The server's answer was too large.";
}

namespace {

// Keeps no cookie and offers none.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Wrapped as a pointer because the failure is stored in a signal handler and thrown later, in the
// awaiting coroutine.
std::exception_ptr refused(HttpsRefused::Kind kind) {
    return std::make_exception_ptr(HttpsRefused(kind));
}

// One reply: decides its redirects, checks its head, streams or gathers its body within the cap,
// and resumes the waiting coroutine on a later turn of the event loop once it is done.
class Exchange : public QObject {
  public:
    Exchange(QNetworkReply* reply, const HttpsRequest& request, std::function<bool(const QUrl&)> accepts)
        : reply_(reply), accepts_(std::move(accepts)), mediaType_(request.mediaType),
          largest_(request.largestBody), consume_(request.consume) {
        connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
            if (done_ || !reply_) {
                return;
            }
            // Under the user-verified policy the network layer holds the redirect until
            // redirectAllowed() is emitted, so a refused target is not requested.
            if (accepts_ && accepts_(target)) {
                emit reply_->redirectAllowed();
            } else {
                fail(refused(HttpsRefused::Kind::response));
            }
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { checkHead(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { readBody(); });
        connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            fail(std::make_exception_ptr(
                HttpsTransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."))));
        });
        // Counts from the start of the exchange across its redirects; arriving data does not
        // restart it, unlike the transfer time-out set on the request.
        deadline_.start(request.exchangeTimeoutMilliseconds);
    }

    // The reply is still set here when the exchange goes away before it ended, as when a suspended
    // coroutine is destroyed. Disconnecting comes before abort(), which emits finished() and would
    // otherwise call into an object being destroyed.
    ~Exchange() override {
        if (reply_) {
            reply_->disconnect(this);
            reply_->abort();
            reply_->deleteLater();
        }
    }

    void cancel() { fail(std::make_exception_ptr(common::OperationCancelled())); }

    struct Awaiter {
        Exchange* exchange;
        // If the exchange has already ended, the coroutine goes on without suspending, and the
        // queued call from finish() finds no waiter or is dropped with this object.
        bool await_ready() const { return exchange->done_; }
        void await_suspend(std::coroutine_handle<> waiter) { exchange->waiter_ = waiter; }
        QByteArray await_resume() {
            if (exchange->error_) {
                std::rethrow_exception(exchange->error_);
            }
            // The body is moved out, so a second await would not get it again.
            return std::move(exchange->body_);
        }
    };

  private:
    // Called from three signals, since any of them may be the first to see the status;
    // headChecked_ lets the checks run once.
    void checkHead() {
        if (done_ || headChecked_ || !reply_) {
            return;
        }
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            return; // no answer yet
        }
        const int code = status.toInt();
        // With a judge, a 302 carrying a Location leaves headChecked_ false, so its body is not
        // read. Without one, the same 302 goes on to the status test and is refused.
        if (accepts_ && code >= 300 && code < 400 && reply_->hasRawHeader("Location")) {
            return; // a redirect being decided; its own answer comes later
        }
        headChecked_ = true;
        if (code != 200 || !reply_->url().isValid() || (accepts_ && !accepts_(reply_->url()))) {
            fail(refused(HttpsRefused::Kind::response));
            return;
        }
        // The media type without parameters such as the character set, compared in lower case.
        if (!mediaType_.isEmpty() &&
            reply_->rawHeader("Content-Type").split(';').first().trimmed().toLower() != mediaType_) {
            fail(refused(HttpsRefused::Kind::response));
            return;
        }
        // With a limit of 1000, a declared 1000 passes while 1001 or an unreadable number is
        // refused. A missing header passes here, and readBody() counts the bytes instead.
        if (reply_->hasRawHeader("Content-Length")) {
            bool ok = false;
            const qlonglong declared = reply_->rawHeader("Content-Length").trimmed().toLongLong(&ok);
            if (!ok || declared > largest_) {
                fail(refused(HttpsRefused::Kind::oversized));
            }
        }
    }

    void readBody() {
        checkHead();
        while (!done_ && headChecked_ && reply_ && reply_->bytesAvailable() > 0) {
            // Never take in more than one byte past the limit, whatever the answer declared.
            const QByteArray piece = reply_->read(std::min<qint64>(largest_ - received_ + 1, 65'536));
            received_ += piece.size();
            // With a limit of 100 and 90 bytes received, at most 11 are read: 10 more make 100 and
            // pass, 11 make 101 and are refused. The test precedes consume_, so the piece that
            // crosses the limit is not handed over, though earlier pieces already were.
            if (received_ > largest_) {
                body_.clear();
                fail(refused(HttpsRefused::Kind::oversized));
                return;
            }
            if (!consume_) {
                body_ += piece;
                continue;
            }
            // The consumer's failure (a full disk, a changed file) ends the exchange and reaches the
            // awaiting caller as it was thrown.
            try {
                consume_(piece);
            } catch (...) { // the reply's handler: the failure is handed, whole, to the awaiting caller
                fail(std::current_exception());
                return;
            }
        }
    }

    void onFinished() {
        if (done_ || !reply_) {
            return;
        }
        // The head is judged before the network error, because Qt also reports statuses such as
        // 404 as errors: those must end as HttpsRefused, not as HttpsTransportError.
        checkHead();
        if (done_) {
            return;
        }
        const QNetworkReply::NetworkError error = reply_->error();
        if (error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError) {
            fail(refused(HttpsRefused::Kind::response)); // a redirect that is not followed
            return;
        }
        if (error != QNetworkReply::NoError) {
            fail(std::make_exception_ptr(HttpsTransportError(error, reply_->errorString())));
            return;
        }
        if (!headChecked_) {
            fail(refused(HttpsRefused::Kind::response)); // not an acceptable HTTP answer
            return;
        }
        // Takes what is still buffered, since finish() lets go of the reply.
        readBody();
        if (!done_) {
            finish();
        }
    }

    // The first end counts: a later time-out, cancellation or refusal changes nothing.
    void fail(std::exception_ptr error) {
        if (done_) {
            return;
        }
        error_ = std::move(error);
        finish();
    }

    // done_ is set and reply_ cleared before abort(), so that nothing set off by it can end the
    // exchange twice.
    void finish() {
        done_ = true;
        deadline_.stop();
        if (reply_) {
            QNetworkReply* reply = reply_;
            reply_ = nullptr;
            reply->disconnect(this);
            reply->abort(); // a refused answer's body is not read further
            reply->deleteLater();
        }
        // Resume on a later turn: the reply's signal handlers are still on the stack, and the
        // coroutine may destroy this exchange as soon as it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handle is taken out first, and no member is touched after resume(), which
                // may have destroyed this object.
                if (auto waiter = std::exchange(waiter_, nullptr)) {
                    waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> reply_;
    std::function<bool(const QUrl&)> accepts_;
    QByteArray mediaType_;
    qint64 largest_;
    // Counts streamed bytes too, when body_ stays empty.
    qint64 received_ = 0;
    std::function<void(const QByteArray&)> consume_;
    QTimer deadline_;
    QByteArray body_;
    std::exception_ptr error_;
    bool headChecked_ = false;
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

} // namespace

HttpsSession::HttpsSession(std::optional<QSslConfiguration> tls)
    : tls_(std::move(tls)), network_(std::make_unique<QNetworkAccessManager>()) {
    network_->setCookieJar(new NoCookies(network_.get()));
}

HttpsSession::~HttpsSession() = default;

QCoro::Task<QByteArray> HttpsSession::exchange(HttpsRequest request, common::CancellationToken cancel) {
    cancel.throwIfCancelled();
    const int testPort = testPort_;
    std::function<bool(const QUrl&)> accepts;
    if (request.accepts) {
        accepts = [judge = request.accepts, testPort](QUrl url) {
            if (testPort > 0 && url.port() == testPort) {
                url.setPort(-1);
            }
            return judge(url);
        };
    }
    QUrl target = request.url;
    // A port named in the address is kept.
    if (testPort > 0 && target.port() == -1) {
        target.setPort(testPort);
    }
    QNetworkRequest message(target);
    if (!tls_) {
        tls_ = QSslConfiguration::defaultConfiguration();
    }
    message.setSslConfiguration(*tls_);
    for (const auto& [name, value] : request.headers) {
        message.setRawHeader(name, value);
    }
    // Under the manual policy a redirect comes back as an ordinary answer, which checkHead()
    // refuses for not being 200.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         accepts ? QNetworkRequest::UserVerifiedRedirectPolicy
                                 : QNetworkRequest::ManualRedirectPolicy);
    message.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    message.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    message.setTransferTimeout(request.idleTimeoutMilliseconds);

    QNetworkReply* reply =
        request.postBody ? network_->post(message, *request.postBody) : network_->get(message);
    Exchange exchange(reply, request, std::move(accepts));
    // The callback refers to exchange, so the registration is declared after it and destroyed
    // before it.
    auto registration = cancel.onCancel([&exchange] { exchange.cancel(); });
    Exchange::Awaiter done{&exchange};
    QByteArray body = co_await done;
    co_return body;
}

} // namespace platform
