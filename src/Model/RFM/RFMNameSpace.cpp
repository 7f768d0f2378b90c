/*
 * Turns the names a guest gives into paths below the served root and does the folder work on them:
 * listing, creating, deleting and changing directory. resolve completes a relative name from the
 * directory table, contextName from the path recorded for an lsn. makeDirectory and deleteItem
 * pass their name through RFMContainment::check before they change the disk, while
 * changeDirectoryTarget runs the text and link tests itself because it has a second choice when
 * they fail. The tables belong to the caller and are only read here.
 */
#include "Model/RFM/RFMNameSpace.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "Model/RFM/RFMContainment.h"
#include "Model/RFM/RFMFileAttributes.h"
#include "Model/RFM/RFMPathDescriptor.h"
#include "Model/RFM/RFMPathText.h"
#include "Model/RFM/RFMStatus.h"

namespace RFMNameSpace {

namespace {

// System calls stop at a zero byte, so a name holding one would act on a shorter path than the one
// checked.
bool isUnusableName(const std::string& name) {
    return name.empty() || name.find('\0') != std::string::npos;
}

// The names in a folder ("." and ".." left out), or nothing when it cannot be listed.
std::optional<std::vector<std::string>> folderNames(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because the work in the loop may set it.
    errno = 0;
    while (dirent* entry = ::readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
        errno = 0;
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

std::string firstComponent(const std::string& path) {
    auto parts = RFMPathText::components(path);
    return parts.empty() ? std::string() : parts.front();
}

} // namespace

// The parent's entry wins over the process's own. The pointer leads into the table, so it holds
// only while that entry stays there; null means neither process has one.
const std::string* currentDirectory(const DirectoryTable& table, std::int64_t processID,
                                    std::int64_t parentProcessID) {
    if (auto it = table.find(parentProcessID); it != table.end()) {
        return &it->second;
    }
    if (auto it = table.find(processID); it != table.end()) {
        return &it->second;
    }
    return nullptr;
}

std::string resolve(const std::string& name, std::int64_t processID, std::int64_t parentProcessID,
                    const DirectoryTable& directories) {
    if (RFMPathText::isAbsolute(name)) {
        return RFMPathDescriptor::expandMultiDots(name);
    }
    const std::string* directory = currentDirectory(directories, processID, parentProcessID);
    // With no directory known, the relative name goes back unchanged, without multi-dot expansion.
    if (directory == nullptr) {
        return name;
    }
    if (name == ".") {
        return *directory;
    }
    return RFMPathDescriptor::expandMultiDots(RFMPathText::appendingPathComponent(*directory, name));
}

// The ".." and "." entries come first, and a folder that cannot be listed still yields these two.
// lsnForPath is called once per entry, in listing order.
Bytes directoryListing(const std::string& rootPath, const std::string& pathname,
                       const LSNForPath& lsnForPath) {
    const std::string folder = rootPath + pathname;
    const std::string self = RFMPathText::standardize(folder);
    const std::string topFolder = RFMPathText::standardize(rootPath + "/" + firstComponent(pathname));
    // A top folder is its own parent: ".." never climbs to the root.
    const std::string parent = topFolder == self ? self : RFMPathText::standardize(folder + "/..");

    Bytes listing;
    auto append = [&](const std::string& name, const std::string& hostPath) {
        auto entry = RFMPathDescriptor::makeOS9DirEntry(name, lsnForPath(hostPath));
        listing.insert(listing.end(), entry.begin(), entry.end());
    };
    append("..", parent);
    append(".", self);
    if (auto names = folderNames(folder)) {
        // readdir promises no order; sorting by byte value keeps the listing the same from call to
        // call.
        std::sort(names->begin(), names->end());
        for (const auto& name : *names) {
            append(name, folder + "/" + name);
        }
    }
    return listing;
}

std::uint8_t makeDirectory(const std::string& rootPath, const std::string& resolved) {
    if (isUnusableName(resolved)) {
        return RFMStatus::pathNotFound;
    }
    auto contained = RFMContainment::check(rootPath, resolved, true);
    if (contained.status != RFMStatus::success) {
        return contained.status;
    }
    std::error_code error;
    // Missing parent folders are created too, and a folder that already exists is no error, so
    // repeating the call succeeds.
    std::filesystem::create_directories(contained.realPath, error);
    if (error || !std::filesystem::is_directory(contained.realPath, error)) {
        return RFMStatus::pathNotFound;
    }
    return RFMStatus::success;
}

std::uint8_t deleteItem(const std::string& rootPath, const std::string& resolved) {
    if (isUnusableName(resolved)) {
        return RFMStatus::pathNotFound;
    }
    // A link is removed as itself, so only the folder that holds it has to lie inside.
    auto contained = RFMContainment::check(rootPath, resolved, false);
    if (contained.insideAsText && contained.standardized == contained.standardizedRoot) {
        return RFMStatus::notAccessible; // the served folder itself is not the guest's to remove
    }
    if (contained.status != RFMStatus::success) {
        return contained.status;
    }
    // Links are not followed here, so a link to a folder counts as a link and is unlinked, leaving
    // its target alone.
    auto attributes = RFMFileAttributes::read(contained.realPath, false);
    if (!attributes) {
        return RFMStatus::pathNotFound;
    }
    if (attributes->isDirectory()) {
        auto names = folderNames(contained.realPath);
        if (!names) {
            return RFMStatus::pathNotFound;
        }
        // The test gives a filled folder its own status. rmdir refuses one as well, so an item
        // that appears after the listing is not lost; the result is then pathNotFound.
        if (!names->empty()) {
            return RFMStatus::directoryNotEmpty;
        }
        return ::rmdir(contained.realPath.c_str()) == 0 ? RFMStatus::success : RFMStatus::pathNotFound;
    }
    return ::unlink(contained.realPath.c_str()) == 0 ? RFMStatus::success : RFMStatus::pathNotFound;
}

// On success target is the host path and newDirectory the same place as seen from the root; on
// failure both are empty and only the status counts.
ChangeDirectoryTarget changeDirectoryTarget(const std::string& rootPath, const std::string& resolved) {
    ChangeDirectoryTarget result;
    const std::string expanded = RFMPathDescriptor::expandMultiDots(resolved);
    if (isUnusableName(expanded)) {
        result.status = RFMStatus::pathNotFound;
        return result;
    }
    const std::string standardized = RFMPathText::standardize(RFMPathText::hostPath(rootPath, expanded));
    const std::string standardizedRoot = RFMPathText::standardize(rootPath);
    const std::string first = "/" + firstComponent(expanded);

    auto realInside = [&](const std::string& path, std::string& realPath) {
        auto contained = RFMContainment::resolve(path, standardizedRoot, true);
        realPath = contained.realPath;
        return contained.outcome == RFMContainment::Outcome::inside;
    };

    std::string realPath;
    // A path that leads out through a link, or cannot be resolved, takes the second branch too.
    // With root /srv/r, "/A/../../x" becomes /srv/x, which is outside, so the target falls back to
    // /srv/r/A.
    if (RFMPathText::liesInsideRoot(standardized, standardizedRoot) && realInside(standardized, realPath)) {
        result.target = standardized;
    } else {
        // A path that leaves the root moves to the top folder that its first component names;
        // that folder must itself be a real folder below the root (not "..", not a link out).
        result.target = standardizedRoot + first;
        // A first component that standardizing would change, such as "..", is refused here.
        if (RFMPathText::standardize(result.target) != result.target ||
            !RFMPathText::liesBelowRoot(result.target, standardizedRoot) ||
            !realInside(result.target, realPath)) {
            result.status = RFMStatus::notAccessible;
            result.target.clear();
            return result;
        }
    }
    // realPath comes from the last realInside call, so it belongs to the target chosen above. A
    // missing folder can pass the containment test and is caught only here.
    auto attributes = RFMFileAttributes::read(realPath, true);
    if (!attributes || !attributes->isDirectory()) {
        result.status = RFMStatus::pathNotFound;
        result.target.clear();
        return result;
    }
    // Cutting off the root turns /srv/r/A/B into /A/B. Nothing is left when the target is the root
    // itself, and the first component then stands in.
    result.newDirectory = result.target.substr(standardizedRoot.size());
    if (result.newDirectory.empty()) {
        result.newDirectory = first;
    }
    result.status = RFMStatus::success;
    return result;
}

// A name starting with "/" is used as it is, whatever the lsn. When the result is false,
// effectiveName is left untouched.
bool contextName(const std::string& rootPath, const std::string& name, std::int64_t lsn,
                 const std::map<std::int64_t, std::string>& lsnToPath, std::string& effectiveName) {
    if (!name.empty() && name.front() == '/') {
        effectiveName = name;
        return true;
    }
    if (lsn == 0) {
        return false;
    }
    auto it = lsnToPath.find(lsn);
    if (it == lsnToPath.end()) {
        return false;
    }
    const std::string standardizedRoot = RFMPathText::standardize(rootPath);
    const std::string& base = it->second;
    // The added slash keeps /srv/r2/f from counting as below /srv/r; a base equal to the root is
    // refused as well.
    if (base.rfind(standardizedRoot + "/", 0) != 0) {
        return false;
    }
    // With root /srv/r, base /srv/r/A and name "f" the result is "/A/f".
    effectiveName = base.substr(standardizedRoot.size()) + "/" + name;
    return true;
}

} // namespace RFMNameSpace
