#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>

class QSslSocket;

// One request as the test server received it. Header names are lower case.
struct LoopbackHttpsRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// The answer the test gives to a request.
struct LoopbackHttpsResponse {
    enum class Framing {
        declared, // Content-Length (the body's own size unless declaredLength says otherwise)
        chunked,  // Transfer-Encoding: chunked, no length
    };
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Framing framing = Framing::declared;
    std::optional<qint64> declaredLength;
    qsizetype chunkSize = 4096;

    static LoopbackHttpsResponse json(QByteArray body);
};

// A small HTTPS/1.1 server on 127.0.0.1 for tests: a self-signed certificate made with openssl at
// test time, one request per connection, answers from a handler. Trust it on the client side with
// clientConfiguration(). Answers can be held back to see how many requests are in flight at once.
class LoopbackHttpsServer : public QTcpServer {
    Q_OBJECT
  public:
    using Handler = std::function<LoopbackHttpsResponse(const LoopbackHttpsRequest&)>;

    LoopbackHttpsServer();
    ~LoopbackHttpsServer() override;

    // Listens on a free loopback port; false when the certificate could not be made.
    bool start();
    quint16 port() const { return serverPort(); }
    // "https://127.0.0.1:<port>"
    QUrl origin() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    // The default configuration with only this server's certificate trusted.
    QSslConfiguration clientConfiguration() const;

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    const QList<LoopbackHttpsRequest>& requests() const { return requests_; }

    // While holding, answers wait until releaseHeld().
    void setHolding(bool holding) { holding_ = holding; }
    void releaseHeld();
    int heldCount() const { return static_cast<int>(held_.size()); }
    // The most requests that were waiting for their answer at one time while holding.
    int mostHeld() const { return mostHeld_; }

  signals:
    void requestReceived();

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    void readFrom(QSslSocket* socket);
    void answer(QSslSocket* socket, const LoopbackHttpsRequest& request);

    QSslCertificate certificate_;
    QSslKey key_;
    Handler handler_;
    QList<LoopbackHttpsRequest> requests_;
    bool holding_ = false;
    QList<QPair<QPointer<QSslSocket>, LoopbackHttpsRequest>> held_;
    int mostHeld_ = 0;
};
