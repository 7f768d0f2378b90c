/*
 * Folds the names and search texts of a catalog once, then finds them again by address instead of
 * by content. An equal release stored at another address is therefore not found.
 */
#include "library/LibrarySearchIndex.h"

#include "library/LibrarySearchText.h"

namespace library {

LibrarySearchIndex::LibrarySearchIndex(std::vector<SoftwareLibraryTitle> titles)
    : titles_(std::move(titles)) {
    // The keys must come from the stored `titles_`, which keeps the release lists they point into
    // alive.
    for (const auto& title : titles_) {
        // A title is known by its shared release list: copies of the title share it.
        titleNames_.emplace(&title.releases(), search_text::folded(title.name()));
        for (const auto& release : title.releases())
            releaseTexts_.emplace(&release, search_text::folded(release.searchText()));
    }
}

const std::string* LibrarySearchIndex::foldedName(const SoftwareLibraryTitle& title) const {
    const auto found = titleNames_.find(&title.releases());
    return found == titleNames_.end() ? nullptr : &found->second;
}

const std::string* LibrarySearchIndex::foldedText(const SoftwareLibraryRelease& release) const {
    const auto found = releaseTexts_.find(&release);
    return found == releaseTexts_.end() ? nullptr : &found->second;
}

} // namespace library
