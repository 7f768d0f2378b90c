/*
 * Decides whether a name joined to the root still lies inside it, first as plain text and then on
 * the real paths behind any links. check runs the text test and hands over to resolve only when it
 * passes, then turns the outcome into a status. Nothing is kept between calls, so an answer
 * describes the disk only as it was at that moment.
 */
#include "Model/RFM/RFMContainment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

#include "Model/RFM/RFMPathText.h"
#include "Model/RFM/RFMStatus.h"

namespace {

bool realPathOf(const std::string& path, std::string& out) {
    // With a null buffer realpath allocates the result itself, so it has to be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return false;
    }
    out = resolved;
    std::free(resolved);
    return true;
}

std::string lastComponent(const std::string& path) {
    auto parts = RFMPathText::components(path);
    return parts.empty() ? std::string() : parts.back();
}

} // namespace

RFMContainment::Result RFMContainment::resolve(const std::string& standardizedPath, const std::string& root,
                                               bool followLast) {
    Result result;
    std::string realRoot;
    if (!realPathOf(root, realRoot)) {
        return result;
    }

    // Walk up to the deepest part of the path that exists; what lies below it does not exist
    // yet (a file or folder about to be created) and cannot be a link.
    std::vector<std::string> tail;
    std::string existing = standardizedPath;
    if (!followLast && existing != "/") {
        tail.push_back(lastComponent(existing));
        existing = RFMPathText::deletingLastPathComponent(existing);
    }
    for (;;) {
        // lstat finds a dangling link as an existing item, so the walk stops there and realpath
        // fails on it below; stat would report it missing and the link would pass as a plain name.
        struct stat info {};
        if (::lstat(existing.c_str(), &info) == 0) {
            break;
        }
        // Only a missing part lets the walk go on; other errors, such as a denied search, leave
        // the outcome unresolved.
        if ((errno != ENOENT && errno != ENOTDIR) || existing == "/" || existing.empty()) {
            return result;
        }
        tail.push_back(lastComponent(existing));
        existing = RFMPathText::deletingLastPathComponent(existing);
    }

    std::string real;
    if (!realPathOf(existing, real)) {
        return result; // a dangling or looping link
    }
    // The tail was gathered from the deepest name upwards, so it is put back in reverse: if only
    // /r/a exists of /r/a/b/c, the tail holds c, b and the result ends in a/b/c.
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) {
        real = RFMPathText::appendingPathComponent(real, *it);
    }
    result.realPath = real;
    const bool inside = realRoot == "/" || RFMPathText::liesInsideRoot(real, realRoot);
    result.outcome = inside ? Outcome::inside : Outcome::outside;
    return result;
}

RFMContainment::Checked RFMContainment::check(const std::string& rootPath, const std::string& name,
                                              bool followLast) {
    Checked checked;
    checked.standardized = RFMPathText::standardize(RFMPathText::hostPath(rootPath, name));
    checked.standardizedRoot = RFMPathText::standardize(rootPath);
    checked.insideAsText = RFMPathText::liesInsideRoot(checked.standardized, checked.standardizedRoot);
    if (!checked.insideAsText) {
        checked.status = RFMStatus::notAccessible;
        return checked;
    }
    auto contained = resolve(checked.standardized, checked.standardizedRoot, followLast);
    switch (contained.outcome) {
    case Outcome::inside:
        checked.status = RFMStatus::success;
        checked.realPath = std::move(contained.realPath);
        break;
    case Outcome::outside:
        checked.status = RFMStatus::notAccessible;
        break;
    case Outcome::unresolved:
        checked.status = RFMStatus::pathNotFound;
        break;
    }
    return checked;
}
