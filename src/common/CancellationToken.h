#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace common {

// Thrown by work that stops because its token was cancelled.
class OperationCancelled : public std::exception {
  public:
    static constexpr const char* message = "The operation was cancelled.";
    const char* what() const noexcept override { return message; }
};

// Cancellation of asynchronous work, the one kind the program has: the owner of a CancellationSource
// (or any copy of it: copies share the mark) cancels, the work holds a CancellationToken (or the
// source) and either polls isCancelled() or registers a callback that runs once, on the thread that
// cancels. A default-made token is never cancelled.
class CancellationToken {
    struct State {
        std::mutex mutex;
        bool cancelled = false;
        int nextID = 0;
        std::map<int, std::function<void()>> callbacks;
    };

  public:
    // Unregisters its callback when destroyed.
    class Registration {
      public:
        Registration() = default;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        Registration(Registration&& other) noexcept : state_(std::move(other.state_)), id_(other.id_) {}
        ~Registration() {
            if (auto state = state_.lock()) {
                std::lock_guard lock(state->mutex);
                state->callbacks.erase(id_);
            }
        }

      private:
        friend class CancellationToken;
        Registration(std::weak_ptr<State> state, int id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        int id_ = 0;
    };

    CancellationToken() = default;

    bool isCancelled() const {
        if (!state_) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->cancelled;
    }

    void throwIfCancelled() const {
        if (isCancelled()) {
            throw OperationCancelled();
        }
    }

    // Runs `callback` when cancelled, or at once when already cancelled.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const {
        if (!state_) {
            return {};
        }
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->cancelled) {
                int id = ++state_->nextID;
                state_->callbacks.emplace(id, std::move(callback));
                return Registration(state_, id);
            }
        }
        callback();
        return {};
    }

  private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class CancellationSource {
  public:
    CancellationSource() : state_(std::make_shared<CancellationToken::State>()) {}

    CancellationToken token() const { return CancellationToken(state_); }

    // Marks the token cancelled and runs the registered callbacks once.
    void cancel() const {
        std::map<int, std::function<void()>> callbacks;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->cancelled) {
                return;
            }
            state_->cancelled = true;
            callbacks.swap(state_->callbacks);
        }
        for (auto& [id, callback] : callbacks) {
            callback();
        }
    }

    bool isCancelled() const { return token().isCancelled(); }
    void throwIfCancelled() const { token().throwIfCancelled(); }

  private:
    std::shared_ptr<CancellationToken::State> state_;
};

} // namespace common
