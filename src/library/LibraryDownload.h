#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/CancellationToken.h"

namespace library {

// Why a library download was refused.
class LibraryDownloadRefused : public std::exception {
  public:
    enum class Kind {
        response,  // not a 200 answer, or its final address (after redirects) is not accepted
        oversized, // more bytes announced or delivered than allowed
    };
    explicit LibraryDownloadRefused(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override {
        return kind_ == Kind::response ? "download refused" : "download too large";
    }

  private:
    Kind kind_;
};

// The exchange failed below HTTP (connection, name, time-out, secure channel, lost connection).
class LibraryTransportError : public std::runtime_error {
  public:
    LibraryTransportError(QNetworkReply::NetworkError code, const QString& text)
        : std::runtime_error(text.toStdString()), code_(code) {}
    QNetworkReply::NetworkError code() const { return code_; }

  private:
    QNetworkReply::NetworkError code_;
};

// One GET of a library file over HTTPS: redirects are followed only to addresses the caller
// accepts, the final address must be accepted too, and the body is handed on in pieces as it
// arrives, refused as soon as it passes `largest` bytes.
struct LibraryDownloadRequest {
    QUrl url;
    QByteArray userAgent;
    std::function<bool(const QUrl&)> accepts;
    qint64 largest = 0;
    // Receives the body piece by piece; may throw to end the download.
    std::function<void(const QByteArray&)> consume;
    int idleTimeoutMilliseconds = 20'000;
    int exchangeTimeoutMilliseconds = 45'000;
};

// The session of a cache: no cookies, no URL cache. Throws LibraryDownloadRefused,
// LibraryTransportError, common::OperationCancelled or what `consume` threw.
class LibraryDownloader {
  public:
    explicit LibraryDownloader(QSslConfiguration tls = QSslConfiguration::defaultConfiguration());
    ~LibraryDownloader();

    // Tests only: the port connections go to in place of the standard one (443); addresses are
    // judged as if they named the standard port.
    void setConnectionPortForTests(int port) { testPort_ = port; }

    QCoro::Task<> fetch(LibraryDownloadRequest request, common::CancellationToken cancel = {});

  private:
    QSslConfiguration tls_;
    std::unique_ptr<QNetworkAccessManager> session_;
    int testPort_ = -1;
};

} // namespace library
