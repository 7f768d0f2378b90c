#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/CancellationToken.h"

// One HTTPS exchange for everything the program fetches or posts: no cookies, no cache, redirects
// followed only where the caller accepts the new address, a deadline for the whole exchange and
// one for silence, a refused answer aborted at its head, and the body capped while it streams in.
namespace platform {

// The answer broke a rule of the exchange; its body is not read further.
class HttpsRefused : public std::exception {
  public:
    enum class Kind {
        response,  // not a 200 answer, a redirect or final address not accepted, or the wrong media type
        oversized, // more bytes announced or delivered than allowed
    };
    explicit HttpsRefused(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

  private:
    Kind kind_;
};

// The exchange failed below HTTP: no connection, name not found, time-out, secure-channel failure
// or a connection lost while reading. Carries the network layer's own code and text unchanged.
class HttpsTransportError : public std::runtime_error {
  public:
    HttpsTransportError(QNetworkReply::NetworkError code, const QString& text)
        : std::runtime_error(text.toStdString()), code_(code) {}
    QNetworkReply::NetworkError code() const { return code_; }

  private:
    QNetworkReply::NetworkError code_;
};

struct HttpsRequest {
    QUrl url;
    // Sent with POST when set; GET otherwise.
    std::optional<QByteArray> postBody;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Where a redirect may lead (the final address is judged too); none: no redirect is followed.
    std::function<bool(const QUrl&)> accepts;
    // The media type the answer must have (compared without parameters, in lower case); empty: any.
    QByteArray mediaType;
    qint64 largestBody = 0;
    // Receives the body piece by piece as it arrives and may throw to end the exchange; none: the
    // body is gathered and returned.
    std::function<void(const QByteArray&)> consume;
    int idleTimeoutMilliseconds = 20'000;
    int exchangeTimeoutMilliseconds = 45'000;
};

// The network session of one client (a cache, the update service). Throws HttpsRefused,
// HttpsTransportError, common::OperationCancelled or what `consume` threw.
class HttpsSession {
  public:
    // No configuration: the system's, taken at the first exchange (see tls_).
    explicit HttpsSession(std::optional<QSslConfiguration> tls = std::nullopt);
    ~HttpsSession();

    // Tests only: the port connections go to in place of the standard one (443); addresses are
    // judged as if they named the standard port.
    void setConnectionPortForTests(int port) { testPort_ = port; }

    // The gathered body (empty when the request streams it to `consume`).
    QCoro::Task<QByteArray> exchange(HttpsRequest request, common::CancellationToken cancel = {});

  private:
    // The system's configuration loads the TLS library and reads its trust store, tens of
    // milliseconds of the main thread: a session made at the program's start leaves that to its
    // first exchange.
    std::optional<QSslConfiguration> tls_;
    std::unique_ptr<QNetworkAccessManager> network_;
    int testPort_ = -1;
};

} // namespace platform
