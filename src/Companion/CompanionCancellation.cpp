/*
 * Lets one thread stop work that runs on others. Copies of a Cancellation share one State, whose
 * mutex guards the mark, the id counter and the waiting actions. An action is either stored before
 * the mark is set and run by cancel(), or arrives later and is run by onCancel itself.
 */
#include "Companion/CompanionCancellation.h"

#include "Companion/CompanionFailure.h"

#include <map>
#include <mutex>
#include <vector>

namespace CompanionTransport {

struct Cancellation::State {
    std::mutex lock;
    bool cancelled = false;
    ActionID nextID = 1;
    std::map<ActionID, std::function<void()>> actions;
};

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

void Cancellation::cancel() const {
    std::map<ActionID, std::function<void()>> actions;
    {
        std::lock_guard guard(state_->lock);
        if (state_->cancelled) {
            return;
        }
        state_->cancelled = true;
        // Taken out under the lock but run after it is released: an action that calls back into
        // this object would otherwise block on the mutex.
        actions.swap(state_->actions);
    }
    for (auto& [id, action] : actions) {
        action();
    }
}

bool Cancellation::isCancelled() const {
    std::lock_guard guard(state_->lock);
    return state_->cancelled;
}

void Cancellation::check() const {
    if (isCancelled()) {
        throw Cancelled();
    }
}

Cancellation::ActionID Cancellation::onCancel(std::function<void()> action) const {
    {
        std::lock_guard guard(state_->lock);
        if (!state_->cancelled) {
            ActionID id = state_->nextID++;
            state_->actions.emplace(id, std::move(action));
            return id;
        }
    }
    action();
    // Stored ids start at 1, so removing id 0 has no effect.
    return 0;
}

void Cancellation::removeAction(ActionID id) const {
    std::lock_guard guard(state_->lock);
    state_->actions.erase(id);
}

CancelActionScope::CancelActionScope(const Cancellation& cancellation, std::function<void()> action)
    : cancellation_(cancellation), id_(cancellation.onCancel(std::move(action))) {}

CancelActionScope::~CancelActionScope() {
    cancellation_.removeAction(id_);
}

} // namespace CompanionTransport
