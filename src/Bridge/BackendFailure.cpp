/*
 * Turns error messages and nonzero disk library results into thrown BackendFailure exceptions;
 * check reports through fail.
 */
#include "Bridge/BackendFailure.h"

namespace yarrow {

void fail(const std::string& message) {
    throw BackendFailure(message);
}

void check(cocodisk::error_code result, const std::string& operation) {
    if (result == 0)
        return;
    fail(operation + " failed (disk library error " + std::to_string(result) + ").");
}

} // namespace yarrow
