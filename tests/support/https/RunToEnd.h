#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <exception>
#include <optional>

// Runs a coroutine task on the event loop until it ends and gives back its value or its exception
// (waiting through QCoro::waitFor would never return when the task throws). The deadline is
// generous and only stops a test that would otherwise hang.
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    // The exception rethrown as E, or nothing when the task ended otherwise.
    template <typename E> std::optional<E> errorAs() const {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E& caught) {
            return caught;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace runtoend_detail {
template <typename T> QCoro::Task<> capture(QCoro::Task<T> task, TaskOutcome<T>* outcome) {
    try {
        T value = co_await task;
        outcome->value = std::move(value);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}
} // namespace runtoend_detail

template <typename T> TaskOutcome<T> runToEnd(QCoro::Task<T> task, int deadlineMilliseconds = 120'000) {
    TaskOutcome<T> outcome;
    auto running = runtoend_detail::capture(std::move(task), &outcome);
    QDeadlineTimer deadline(deadlineMilliseconds);
    while (!outcome.finished && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return outcome;
}

// Spins the event loop until `done` answers true (or the generous deadline passes).
template <typename Predicate> bool spinUntil(Predicate done, int deadlineMilliseconds = 120'000) {
    QDeadlineTimer deadline(deadlineMilliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}
