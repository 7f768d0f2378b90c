/*
 * Suspends a coroutine until a scheduler timer fires or its token is cancelled, whichever comes
 * first. The timer and the cancel callback share one state block, where the first to run sets
 * `finished` and so keeps the other from resuming the waiter a second time. On resumption the
 * registration is dropped and a cancellation becomes an exception.
 */
#include "library/LibraryPause.h"

namespace library {

LibraryPause::LibraryPause(common::Scheduler& scheduler, std::chrono::milliseconds delay,
                           common::CancellationToken cancel)
    : delay_(delay), cancel_(std::move(cancel)), state_(std::make_shared<State>()) {
    state_->scheduler = &scheduler;
}

bool LibraryPause::await_ready() const {
    return cancel_.isCancelled();
}

void LibraryPause::await_suspend(std::coroutine_handle<> waiter) {
    const std::shared_ptr<State> state = state_;
    state->waiter = waiter;
    state->timer = state->scheduler->postAfter(delay_, [state] {
        if (!state->finished) {
            state->finished = true;
            state->waiter.resume();
        }
    });
    // A cancellation resumes the waiter from the scheduler, never inside the canceller's own call.
    state->registration.emplace(cancel_.onCancel([state] {
        if (state->finished) {
            return;
        }
        state->finished = true;
        state->cancelled = true;
        state->timer->cancel();
        state->scheduler->post([state] { state->waiter.resume(); });
    }));
}

void LibraryPause::await_resume() {
    state_->registration.reset();
    // The token is asked as well because a pause cancelled before it began never suspends, which
    // leaves `cancelled` false.
    if (state_->cancelled || cancel_.isCancelled()) {
        throw common::OperationCancelled();
    }
}

} // namespace library
