#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

// Helpers for views that hand work to other threads: results come back on the context object's thread
// and are dropped when the context object is gone (a closed window never receives them).
namespace viewThreads {

// Runs f on context's thread on a later turn of its event loop; nothing when context is destroyed first.
template <typename F> void runOn(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs work on the thread pool, then done(result) on context's thread; done is dropped when context is
// destroyed before the work ends. The returned future can be waited on by tests.
template <typename Work, typename Done>
QFuture<void> runInBackground(QObject* context, Work&& work, Done&& done) {
    using Result = std::invoke_result_t<Work>;
    QPointer<QObject> guard(context);
    if constexpr (std::is_void_v<Result>) {
        return QtConcurrent::run(std::forward<Work>(work))
            .then(context, [guard, done = std::forward<Done>(done)]() mutable {
                if (guard) {
                    done();
                }
            });
    } else {
        return QtConcurrent::run(std::forward<Work>(work))
            .then(context, [guard, done = std::forward<Done>(done)](Result result) mutable {
                if (guard) {
                    done(std::move(result));
                }
            });
    }
}

} // namespace viewThreads
