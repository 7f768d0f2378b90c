/*
 * Turns one JSON entry into a filled reference record. Each failed check goes through
 * failReference, so a caller gets the same message whichever member was wrong and never a partly
 * filled record. Id, title, digests and role are mandatory, page may be absent, and spoiler and
 * order fall back to defaults.
 */
#include "library/SoftwareLibraryRelatedReference.h"

#include "library/SoftwareLibraryCatalogFailure.h"

#include <algorithm>
#include <array>

namespace library {

namespace {

[[noreturn]] void failReference() {
    throw SoftwareLibraryCatalogFailure::invalid("invalid related Archive document metadata");
}

// The limit counts bytes, so a title with multi-byte UTF-8 characters reaches 1000 before it has
// 1000 characters.
std::string requiredText(const LibraryJSON& value, std::size_t maximumBytes) {
    const std::string* text = value.stringPointer();
    if (!text || text->empty() || text->size() > maximumBytes)
        failReference();
    return *text;
}

bool isHexDigest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

} // namespace

SoftwareLibraryRelatedReference SoftwareLibraryRelatedReference::parse(const LibraryJSON& v) {
    static const std::array<const char*, 7> roles = {"Guide",       "Tutorial", "Reference", "Hints",
                                                     "Walkthrough", "Solution", "Map"};
    SoftwareLibraryRelatedReference reference;
    reference.id = requiredText(v["id"], 240);
    reference.title = requiredText(v["title"], 1000);
    const std::string* documentID = v["document_id"].stringPointer();
    if (!documentID || !isHexDigest(*documentID))
        failReference();
    reference.documentID = *documentID;
    // The comparison is exact, letter case included: two spellings of one digest, one in capitals,
    // are rejected.
    if (v["sha256"].string() != reference.documentID)
        failReference();
    reference.sha256 = reference.documentID;
    const std::string* role = v["role"].stringPointer();
    if (!role || std::none_of(roles.begin(), roles.end(), [&](const char* r) { return *role == r; }))
        failReference();
    reference.role = *role;
    const LibraryJSON& page = v["page"];
    if (!page.isNull()) {
        // Page numbers start at 1; zero, negative and non-integer values fail instead of counting
        // as absent.
        auto number = page.integer();
        if (!number || *number < 1)
            failReference();
        reference.page = number;
    }
    reference.spoiler = v["spoiler"].boolean().value_or(false);
    reference.order = v["order"].integer().value_or(999);
    return reference;
}

} // namespace library
