#pragma once

#include <optional>
#include <utility>

// The result of an operation that runs on another thread: a value or the operation's error.
// Carrying the error as a value keeps exceptions from crossing threads and coroutine frames.
template <typename T, typename E> class Outcome {
  public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(E error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const E& error() const { return *error_; }

  private:
    std::optional<T> value_;
    std::optional<E> error_;
};

// An outcome without a value.
struct Done {};
