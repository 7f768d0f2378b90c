#pragma once

namespace common {

// The sentence a user reads for a failure that has no sentence of its own.
inline constexpr const char* generalFailureText = "The operation could not be completed.";

} // namespace common
