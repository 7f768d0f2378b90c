#pragma once

#include <QString>
#include <exception>

namespace library {

// Whether the failure is a cancellation (of the companion link or of the model's own work).
bool isCancellation(const std::exception_ptr& failure);

} // namespace library
