#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace common {

// The result of an operation that may fail, carried as a value: the operation's value or its error.
// Work on another thread hands its result back this way, so that no exception crosses a thread or a
// coroutine frame unseen. The error is a typed error where the operation has one, otherwise the
// exception the operation threw.
template <typename T, typename E = std::exception_ptr> class Outcome {
  public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(E error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const E& error() const { return *error_; }

    // The value; the failure rethrown (an exception outcome) or thrown (a typed one) when there is none.
    T take() && {
        if (!ok()) {
            if constexpr (std::is_same_v<E, std::exception_ptr>) {
                std::rethrow_exception(*error_);
            } else {
                throw *error_;
            }
        }
        return std::move(*value_);
    }

  private:
    std::optional<T> value_;
    std::optional<E> error_;
};

// The value of an outcome whose operation has nothing to give back.
struct Done {};

} // namespace common
