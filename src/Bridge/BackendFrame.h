#pragma once

#include "Bridge/YarrowDiskImageEditorError.h"

#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

// The frame of every backend method: hold the process-wide backend lock for the whole call,
// do the work, and turn any failure (a `fail`, a library error through `check`, running out
// of memory, any other runtime error) into the one error object. The method returns nothing
// (an empty optional, or false) on failure and stores the error only when asked for it.

namespace yarrow {

// One recursive lock for the whole process, so backend operations never overlap, whichever
// editor store calls them.
std::recursive_mutex& backendMutex();

template <typename Result> struct FrameResult { using type = std::optional<Result>; };
template <> struct FrameResult<void> { using type = bool; };

template <typename Work>
auto perform(YarrowDiskImageEditorError* error, Work&& work) ->
    typename FrameResult<std::invoke_result_t<Work>>::type {
    using Result = std::invoke_result_t<Work>;
    std::lock_guard<std::recursive_mutex> lock(backendMutex());
    auto failed = [&](const char* message) {
        if (error)
            *error = YarrowDiskImageEditorError::withMessage(message);
        return typename FrameResult<Result>::type{};
    };
    try {
        if constexpr (std::is_void_v<Result>) {
            std::forward<Work>(work)();
            return true;
        } else {
            return std::optional<Result>(std::forward<Work>(work)());
        }
    } catch (const std::exception& failure) {
        return failed(failure.what());
    }
}

} // namespace yarrow
