/*
 * Performs one GET as a coroutine. fetch prepares the request, gives the reply to a
 * LibraryDownloadExchange that lives in the coroutine's frame, and waits on it; a failure is
 * rethrown from that wait.
 */
#include "library/LibraryDownload.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

#include "library/LibraryDownloadExchange.h"

namespace library {

namespace {
// Keeps no cookie and offers none.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};
} // namespace

LibraryDownloader::LibraryDownloader(QSslConfiguration tls)
    : tls_(std::move(tls)), session_(std::make_unique<QNetworkAccessManager>()) {
    // The network manager takes ownership of the jar, so it is not deleted here.
    session_->setCookieJar(new NoCookies(session_.get()));
}

LibraryDownloader::~LibraryDownloader() = default;

QCoro::Task<> LibraryDownloader::fetch(LibraryDownloadRequest request, common::CancellationToken cancel) {
    cancel.throwIfCancelled();
    const int testPort = testPort_;
    // Removes the test port before judging, so the caller's rule sees the address as it would be
    // without it.
    auto accepts = [judge = request.accepts, testPort](QUrl url) {
        if (testPort > 0 && url.port() == testPort) {
            url.setPort(-1);
        }
        return judge(url);
    };
    QUrl target = request.url;
    if (testPort > 0 && target.port() == -1) {
        target.setPort(testPort);
    }
    QNetworkRequest message(target);
    message.setSslConfiguration(tls_);
    message.setRawHeader("User-Agent", request.userAgent);
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the
    // exchange does only for an accepted address.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    message.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    message.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    message.setTransferTimeout(request.idleTimeoutMilliseconds);

    LibraryDownloadExchange exchange(session_->get(message), accepts, request.largest, request.consume,
                                     request.exchangeTimeoutMilliseconds);
    // Captures the exchange by reference, which holds because it stays in this frame across the
    // wait.
    auto registration = cancel.onCancel([&exchange] { exchange.cancel(); });
    LibraryDownloadExchange::Awaiter done{&exchange};
    co_await done;
}

} // namespace library
