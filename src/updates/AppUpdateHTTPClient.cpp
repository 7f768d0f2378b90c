#include "updates/AppUpdateHTTPClient.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>

#include "updates/AppUpdateError.h"
#include "updates/AppUpdateExchange.h"

namespace {
// Keeps no cookie and offers none.
class NoCookies : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};
} // namespace

AppUpdateHTTPClient::AppUpdateHTTPClient(QUrl origin, QSslConfiguration tls)
    : origin_(std::move(origin)), tls_(std::move(tls)), session_(std::make_unique<QNetworkAccessManager>()) {
    session_->setCookieJar(new NoCookies(session_.get()));
    session_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session_->setTransferTimeout(idleTimeoutMilliseconds);
}

AppUpdateHTTPClient::~AppUpdateHTTPClient() = default;

QUrl AppUpdateHTTPClient::endpoint(bool event) const {
    QUrl url = origin_;
    url.setPath(event ? QStringLiteral("/updates/event.php") : QStringLiteral("/updates/check.php"));
    return url;
}

QCoro::Task<QByteArray> AppUpdateHTTPClient::post(AppUpdateRequest request, bool event,
                                                  common::CancellationToken cancel) {
    if (cancel.isCancelled()) {
        throw AppUpdateCancelled();
    }
    const QByteArray body = request.toJson();
    if (body.size() > largestRequestBody) {
        throw AppUpdateFailure(AppUpdateError::tooLarge);
    }

    QNetworkRequest message(endpoint(event));
    message.setSslConfiguration(tls_);
    message.setRawHeader("Content-Type", "application/json");
    message.setRawHeader("Accept", "application/json");
    message.setRawHeader("User-Agent", "YarrowRozo-Updates/1");
    message.setRawHeader("Accept-Language", "*");
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    message.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    message.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    message.setTransferTimeout(idleTimeoutMilliseconds);

    AppUpdateExchange exchange(session_->post(message, body), largestResponseBody,
                               exchangeTimeoutMilliseconds);
    auto registration = cancel.onCancel([&exchange] { exchange.cancel(); });
    AppUpdateExchange::Awaiter done{&exchange};
    QByteArray answer = co_await done;
    co_return answer;
}
