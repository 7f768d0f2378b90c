#include "library/SoftwareLibraryManualFailure.h"

namespace library {

QString SoftwareLibraryManualFailure::userMessage() const {
    switch (kind_) {
    case Kind::unavailable:
        return QStringLiteral("This manual is not yet available in the reader.");
    case Kind::response:
        return QStringLiteral("The manual could not be downloaded. Please try again.");
    case Kind::changed:
        break;
    }
    return QStringLiteral("The manual did not match the catalog\u2019s saved copy. Please try again later.");
}

const char* SoftwareLibraryManualFailure::what() const noexcept {
    switch (kind_) {
    case Kind::unavailable:
        return "manual unavailable";
    case Kind::response:
        return "manual download refused";
    case Kind::changed:
        break;
    }
    return "manual changed";
}

} // namespace library
