#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// A value that a callback delivers later on the main thread (a sheet's answer), awaited by a coroutine.
// The waiting coroutine resumes on a later turn of the event loop, never inside the callback, so the
// one who answers (a sheet being destroyed, a cancel request being handled) finishes its own work first.
// Keep it as a named local of the coroutine: when the coroutine's frame goes away before the answer
// comes, the late answer resumes nothing; when the context object is gone (the coroutine belongs to it),
// neither does the answer.
template <typename T> class PendingAnswer {
  public:
    explicit PendingAnswer(QObject* context) : state_(std::make_shared<State>()), owner_(true) {
        state_->context = context;
    }
    // Copies (the coroutine machinery may make them) share the answer; only the original forgets the
    // waiting coroutine when it goes away with the coroutine's frame.
    PendingAnswer(const PendingAnswer& other) : state_(other.state_), owner_(false) {}
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (owner_) {
            state_->waiting = {};
        }
    }

    // The callback that delivers the answer; only its first call counts.
    std::function<void(T)> resolver() const {
        std::shared_ptr<State> state = state_;
        return [state](T value) {
            if (state->value) {
                return;
            }
            state->value = std::move(value);
            if (!state->context) {
                return;
            }
            QMetaObject::invokeMethod(
                state->context.data(),
                [state] {
                    if (auto waiting = std::exchange(state->waiting, {})) {
                        waiting.resume();
                    }
                },
                Qt::QueuedConnection);
        };
    }

    bool await_ready() const noexcept { return state_->value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { state_->waiting = waiting; }
    T await_resume() { return std::move(*state_->value); }

  private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiting;
        QPointer<QObject> context;
    };
    std::shared_ptr<State> state_;
    bool owner_;
};
