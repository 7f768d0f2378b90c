#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <type_traits>
#include <utility>

// Helpers for views that hand work to other threads: results come back on the main thread and are
// dropped when the context object is gone (a closed window never receives them).
namespace viewThreads {

// Runs f on context's thread on a later turn of its event loop; nothing when context is destroyed first.
template <typename F> void runOn(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

// Runs work on the thread pool, then done(result) on the main thread on a later turn of its event loop,
// never inside this call, even when the work is over before it returns. done is dropped when context
// (a main-thread object) is destroyed before it would run. The returned future finishes once done has
// run or been dropped; when the context is gone before the work ends, it finishes without the main
// thread's help.
template <typename Work, typename Done>
QFuture<void> runInBackground(QObject* context, Work&& work, Done&& done) {
    using Result = std::invoke_result_t<Work>;
    auto finished = std::make_shared<QPromise<void>>();
    QFuture<void> future = finished->future();
    finished->start();
    // The application object lives until the end: the answer is posted to it, never to a context that
    // may be going away on the main thread while the work ends on a pool thread. The context is checked
    // only on the main thread, where it can be destroyed.
    QObject* mainThread = QCoreApplication::instance();
    QPointer<QObject> guard(context);
    // The promise is finished (cancelled) also when the posted answer is dropped unrun: the last copy of
    // `finished` goes with it.
    (void)QtConcurrent::run([work = std::forward<Work>(work), done = std::forward<Done>(done), guard,
                             finished, mainThread]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            if (guard.isNull()) {
                finished->finish(); // the context is already gone: nothing to hand back
                return;
            }
            QMetaObject::invokeMethod(
                mainThread,
                [guard, finished, done = std::move(done)]() mutable {
                    if (guard) {
                        done();
                    }
                    finished->finish();
                },
                Qt::QueuedConnection);
        } else {
            Result result = work();
            if (guard.isNull()) {
                finished->finish();
                return;
            }
            QMetaObject::invokeMethod(
                mainThread,
                [guard, finished, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard) {
                        done(std::move(result));
                    }
                    finished->finish();
                },
                Qt::QueuedConnection);
        }
    });
    return future;
}

} // namespace viewThreads
