/*
 * Gives each update failure a fixed text for what(), with a general one for values outside the
 * enumeration.
 */
#include "updates/AppUpdateError.h"

const char* AppUpdateFailure::what() const noexcept {
    switch (error_) {
    case AppUpdateError::invalidResponse:
        return "invalid update response";
    case AppUpdateError::tooLarge:
        return "update message too large";
    case AppUpdateError::httpFailure:
        return "unacceptable HTTP answer";
    }
    return "update failure";
}
