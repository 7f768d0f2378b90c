#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace CompanionTransport {

// A thread-safe cancellation mark shared by copies. Actions registered with onCancel run once, on the
// thread that cancels (or at once, when registered after the cancellation).
class Cancellation {
  public:
    Cancellation();

    void cancel() const;
    bool isCancelled() const;
    // Throws Cancelled when cancelled.
    void check() const;

    using ActionID = std::uint64_t;
    ActionID onCancel(std::function<void()> action) const;
    void removeAction(ActionID id) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Keeps one cancel action registered for its own lifetime.
class CancelActionScope {
  public:
    CancelActionScope(const Cancellation& cancellation, std::function<void()> action);
    ~CancelActionScope();
    CancelActionScope(const CancelActionScope&) = delete;
    CancelActionScope& operator=(const CancelActionScope&) = delete;

  private:
    Cancellation cancellation_;
    Cancellation::ActionID id_;
};

} // namespace CompanionTransport
