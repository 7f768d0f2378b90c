/*
 * Derives what the browse list shows and sorts by from a title and its matching releases,
 * computing each answer anew on every call; releases that did not match have no influence on
 * sizes, formats or flags.
 */
#include "library/LibraryBrowseRow.h"

#include "library/LibraryByteCount.h"

#include <algorithm>

namespace library {

LibraryBrowseRow::LibraryBrowseRow(SoftwareLibraryTitle title,
                                   std::vector<const SoftwareLibraryRelease*> matching)
    : title_(std::move(title)), matching_(std::move(matching)) {}

// Both conditions are needed, and without matching releases the answer is false.
bool LibraryBrowseRow::isPersonal() const {
    return title_.id().rfind("personal:", 0) == 0 &&
           std::any_of(matching_.begin(), matching_.end(),
                       [](const auto* release) { return release->isPersonal(); });
}

bool LibraryBrowseRow::categoryFeatured() const {
    return std::any_of(matching_.begin(), matching_.end(),
                       [](const auto* release) { return release->categoryFeatured(); });
}

std::string LibraryBrowseRow::formats() const {
    std::vector<std::string> labels;
    for (const auto* release : matching_)
        labels.push_back(release->mediaLabel());
    // std::unique removes only neighbouring duplicates, so sorting must come first: "Disk",
    // "Cassette", "Disk" becomes "Cassette, Disk".
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    std::string text;
    for (const auto& label : labels)
        text += (text.empty() ? "" : ", ") + label;
    return text;
}

std::int64_t LibraryBrowseRow::largestByteSize() const {
    std::int64_t largest = 0;
    for (const auto* release : matching_)
        largest = std::max(largest, release->byteSize);
    return largest;
}

std::string LibraryBrowseRow::size() const {
    return fileSizeText(largestByteSize());
}

} // namespace library
