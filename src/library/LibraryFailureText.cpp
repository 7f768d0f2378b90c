#include "library/LibraryFailureText.h"

#include "common/CancellationToken.h"

namespace library {

bool isCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const common::OperationCancelled&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace library
