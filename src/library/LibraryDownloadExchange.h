#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <functional>

namespace library {

// One reply of a library download: follows a redirect only when `accepts` takes the new address,
// checks the status and the final address, streams the body to `consume` within `largest` bytes,
// and resumes the waiting coroutine on a later turn of the event loop once it is done.
class LibraryDownloadExchange : public QObject {
  public:
    LibraryDownloadExchange(QNetworkReply* reply, std::function<bool(const QUrl&)> accepts, qint64 largest,
                            std::function<void(const QByteArray&)> consume, int exchangeTimeoutMilliseconds);
    ~LibraryDownloadExchange() override;

    void cancel();
    bool isDone() const { return done_; }
    void takeResult(); // rethrows the failure, if any

    struct Awaiter {
        LibraryDownloadExchange* exchange;
        bool await_ready() const { return exchange->isDone(); }
        void await_suspend(std::coroutine_handle<> waiter) { exchange->waiter_ = waiter; }
        void await_resume() { exchange->takeResult(); }
    };

  private:
    void checkHead();
    void readBody();
    void onFinished();
    void fail(std::exception_ptr error);
    void finish();

    QPointer<QNetworkReply> reply_;
    std::function<bool(const QUrl&)> accepts_;
    qint64 largest_;
    qint64 received_ = 0;
    std::function<void(const QByteArray&)> consume_;
    QTimer deadline_;
    std::exception_ptr error_;
    bool headChecked_ = false;
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};

} // namespace library
