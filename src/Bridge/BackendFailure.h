#pragma once

#include "disk/include/cocoerror.h"

#include <stdexcept>
#include <string>

// How a backend operation ends early: `fail` throws a BackendFailure carrying the sentence
// the user will read; the method frame (BackendFrame.h) turns it into the error object.

namespace yarrow {

class BackendFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Ends the current operation with `message`.
[[noreturn]] void fail(const std::string& message);

// Does nothing for 0; any other library result ends the operation with
// "<operation> failed (disk library error <result>)."
void check(cocodisk::error_code result, const std::string& operation);

} // namespace yarrow
