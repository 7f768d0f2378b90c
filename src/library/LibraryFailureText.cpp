#include "library/LibraryFailureText.h"

#include "common/CancellationToken.h"

namespace library {

bool isCancellation(const std::exception_ptr& failure) noexcept {
    if (!failure) {
        return false;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const common::OperationCancelled&) {
        return true;
    } catch (...) { // classifying any failure: whatever is no cancellation answers false
        return false;
    }
}

} // namespace library
