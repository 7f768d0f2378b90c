/*
 * Builds the catalog's errors through three factories, the only way to make one from outside since
 * the constructor is private. Each passes a full sentence for the user, which becomes what(); only
 * invalid also keeps the bare message of the failed check.
 */
#include "library/SoftwareLibraryCatalogFailure.h"

namespace library {

SoftwareLibraryCatalogFailure::SoftwareLibraryCatalogFailure(Kind kind, std::string message,
                                                             const std::string& text)
    : std::runtime_error(text), kind_(kind), message_(std::move(message)) {}

SoftwareLibraryCatalogFailure SoftwareLibraryCatalogFailure::invalid(std::string message) {
    // Joined before the message is moved away in the return below. The sentence adds its own full
    // stop, so "bad size" reads "could not be read: bad size. Replace the catalog".
    const std::string text =
        "The Software Library catalog could not be read: " + message +
        ". Replace the catalog with a newly prepared copy and rebuild the app. Your favorites "
        "and installed media are separate and have not been changed.";
    return SoftwareLibraryCatalogFailure(Kind::invalid, std::move(message), text);
}

SoftwareLibraryCatalogFailure SoftwareLibraryCatalogFailure::missing() {
    return SoftwareLibraryCatalogFailure(
        Kind::missing, {},
        "This build does not contain a Software Library catalog. Rebuild with the "
        "prepared catalog or install a build that includes it.");
}

SoftwareLibraryCatalogFailure SoftwareLibraryCatalogFailure::unsupported() {
    return SoftwareLibraryCatalogFailure(
        Kind::unsupported, {},
        "This catalog uses an unsupported version. Install a matching Yarrow Rozo "
        "build or rebuild with a compatible catalog.");
}

} // namespace library
