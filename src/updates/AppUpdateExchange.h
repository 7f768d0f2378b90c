#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <exception>

// One HTTP exchange of the update client: watches a reply, refuses it as soon as its status,
// media type or size breaks a rule (aborting it, so a refused body is not read), gathers the
// body and resumes the waiting coroutine on a later turn of the event loop.
class AppUpdateExchange : public QObject {
  public:
    AppUpdateExchange(QNetworkReply* reply, qsizetype largestBody, int exchangeTimeoutMilliseconds);
    ~AppUpdateExchange() override;

    // Ends the exchange with AppUpdateCancelled.
    void cancel();

    bool isDone() const { return done_; }
    // The body, or rethrows the failure.
    QByteArray takeResult();

    // co_await target: resumes once the exchange is done.
    struct Awaiter {
        AppUpdateExchange* exchange;
        bool await_ready() const { return exchange->isDone(); }
        void await_suspend(std::coroutine_handle<> waiter) { exchange->waiter_ = waiter; }
        QByteArray await_resume() { return exchange->takeResult(); }
    };

  private:
    void checkHead();
    void readBody();
    void onFinished();
    void fail(std::exception_ptr error);
    void finish();

    QPointer<QNetworkReply> reply_;
    qsizetype largestBody_;
    QTimer deadline_;
    QByteArray body_;
    std::exception_ptr error_;
    bool headChecked_ = false;
    bool done_ = false;
    std::coroutine_handle<> waiter_;
};
