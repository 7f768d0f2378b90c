#pragma once

#include <QString>
#include <exception>

namespace library {

// Whether the failure is a cancellation (of the companion link or of the model's own work); false for
// no failure and for one of any other type. Never throws.
bool isCancellation(const std::exception_ptr& failure) noexcept;

} // namespace library
