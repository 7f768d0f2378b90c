/*
 * Turns an update request into an HTTPS POST of compact JSON and hands back the raw bytes of the
 * answer. post turns down a cancelled or oversized request before the session is used, then fills
 * in the message and waits for the session's exchange. A refusal by the session leaves as
 * AppUpdateFailure, while other exceptions pass through unchanged.
 */
#include "updates/AppUpdateHTTPClient.h"

#include "updates/AppUpdateError.h"

AppUpdateHTTPClient::AppUpdateHTTPClient(QUrl origin, std::optional<QSslConfiguration> tls)
    : origin_(std::move(origin)), session_(std::make_unique<platform::HttpsSession>(std::move(tls))) {}

AppUpdateHTTPClient::~AppUpdateHTTPClient() = default;

// Only the path is replaced, so scheme, host and port stay those of origin_.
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
    // The limit counts encoded bytes, not characters; a body of exactly 8192 bytes still goes out.
    if (body.size() > largestRequestBody) {
        throw AppUpdateFailure(AppUpdateError::tooLarge);
    }

    platform::HttpsRequest message;
    message.url = endpoint(event);
    message.postBody = body;
    message.headers = {{"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"User-Agent", "YarrowRozo-Updates/1"},
                       {"Accept-Language", "*"}};
    message.mediaType = "application/json";
    // No `accepts`: a redirect is never followed, so an answer comes from the update host itself.
    message.largestBody = largestResponseBody;
    message.idleTimeoutMilliseconds = idleTimeoutMilliseconds;
    message.exchangeTimeoutMilliseconds = exchangeTimeoutMilliseconds;
    QByteArray answer;
    try {
        QCoro::Task<QByteArray> exchange = session_->exchange(std::move(message), cancel);
        answer = co_await exchange;
    } catch (const platform::HttpsRefused& refused) {
        // An oversized answer keeps its own error; the other kinds of refusal merge into
        // httpFailure.
        throw AppUpdateFailure(refused.kind() == platform::HttpsRefused::Kind::oversized
                                   ? AppUpdateError::tooLarge
                                   : AppUpdateError::httpFailure);
    }
    co_return answer;
}
