/*
 * Turns each kind of manual failure into one fixed sentence for the user; changed content breaks
 * out of the switch to the last return, so no path ends without a sentence.
 */
#include "library/SoftwareLibraryManualFailure.h"

namespace library {

const char* SoftwareLibraryManualFailure::what() const noexcept {
    switch (kind_) {
    case Kind::unavailable:
        return "This manual is not yet available in the reader.";
    case Kind::response:
        return "The manual could not be downloaded. Please try again.";
    case Kind::changed:
        break;
    }
    return "The manual did not match the catalog\u2019s saved copy. Please try again later.";
}

QString userMessage(const SoftwareLibraryManualFailure& failure) {
    return QString::fromUtf8(failure.what());
}

} // namespace library
