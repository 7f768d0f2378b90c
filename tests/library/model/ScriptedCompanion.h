#pragma once

#include <coroutine>
#include <deque>
#include <functional>
#include <vector>

#include "Companion/CompanionLibraryAccess.h"

// A companion that answers each library request with what `answer` returns (or throws), at once or,
// while `holding` is set, only when the test releases the held requests.
class ScriptedCompanion : public CompanionLibraryAccess {
  public:
    std::function<CompanionLibraryResponse(const CompanionLibraryRequest&)> answer;
    std::vector<CompanionLibraryRequest> requests;
    bool holding = false;

    QCoro::Task<CompanionLibraryResponse> libraryRequest(CompanionLibraryRequest request) override {
        requests.push_back(request);
        if (holding) {
            Hold hold{this};
            co_await hold;
        }
        CompanionLibraryResponse response = answer(request);
        co_return response;
    }

    // Lets the held requests go on, oldest first.
    void release() {
        while (!held_.empty()) {
            auto next = held_.front();
            held_.pop_front();
            next.resume();
        }
    }
    std::size_t heldCount() const { return held_.size(); }

  private:
    struct Hold {
        ScriptedCompanion* companion;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { companion->held_.push_back(waiter); }
        void await_resume() const {}
    };
    std::deque<std::coroutine_handle<>> held_;
};
