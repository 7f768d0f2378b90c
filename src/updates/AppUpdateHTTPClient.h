#pragma once

#include <QSslConfiguration>
#include <QUrl>
#include <memory>
#include <optional>

#include "platform/HttpsExchange.h"
#include "updates/AppUpdatePosting.h"

// Posts update requests over the program's HTTPS exchange: no cookies, no cache, redirects never
// followed, only a 200 answer of type application/json accepted, and the body limited to
// 32 KiB while it streams in as well as by its declared length.
class AppUpdateHTTPClient : public AppUpdatePosting {
  public:
    static constexpr qsizetype largestRequestBody = 8'192;
    static constexpr qsizetype largestResponseBody = 32'768;
    static constexpr int idleTimeoutMilliseconds = 12'000;
    static constexpr int exchangeTimeoutMilliseconds = 20'000;

    // `origin` is the secure address of the update host ("https://" + host, with a port only in
    // tests); `tls` is the secure-channel configuration (none: the system's, with its trust store,
    // taken at the first request).
    explicit AppUpdateHTTPClient(QUrl origin, std::optional<QSslConfiguration> tls = std::nullopt);
    ~AppUpdateHTTPClient() override;

    QCoro::Task<QByteArray> post(AppUpdateRequest request, bool event,
                                 common::CancellationToken cancel = {}) override;

    // The endpoint address for a check or an event.
    QUrl endpoint(bool event) const;

  private:
    QUrl origin_;
    std::unique_ptr<platform::HttpsSession> session_;
};
