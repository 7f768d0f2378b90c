/*
 * Splits, cleans, joins and compares paths purely as strings, without state and without asking the
 * host system. Splitting into components is the base of standardizing, and the two root tests rely
 * on that result: they compare characters, so both arguments must already be standardized or a
 * ".." could hide where a path really leads.
 */
#include "Model/RFM/RFMPathText.h"

namespace RFMPathText {

bool isAbsolute(std::string_view path) {
    return !path.empty() && (path.front() == '/' || path.front() == '~');
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // The bound includes path.size() so that a path ending in "/" gets one last round, which finds
    // an empty component, drops it and leaves the loop.
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            result.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return result;
}

std::string standardize(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> kept;
    for (auto& component : components(path)) {
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            // A ".." that was itself kept must not be removed by the next one: "a/../../.."
            // becomes "../..". In an absolute path a surplus ".." is dropped, so "/../a" gives
            // "/a".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!absolute) {
                kept.push_back(component);
            }
            continue;
        }
        kept.push_back(component);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            result += '/';
        }
        result += kept[i];
    }
    // A relative path that cancels out, such as "a/..", means the current folder; an empty string
    // would lose that. Empty input stays empty.
    if (result.empty() && !absolute && !path.empty()) {
        return ".";
    }
    return result;
}

std::string appendingPathComponent(std::string_view directory, std::string_view name) {
    std::string base(directory);
    // The size test keeps a lone "/" as the base, so "/" and "b" give "/b".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string_view tail = name;
    while (!tail.empty() && tail.front() == '/') {
        tail.remove_prefix(1);
    }
    if (base.empty()) {
        return std::string(tail);
    }
    if (tail.empty()) {
        return base;
    }
    if (base.back() != '/') {
        base += '/';
    }
    base += tail;
    return base;
}

std::string deletingLastPathComponent(std::string_view path) {
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    auto slash = trimmed.rfind('/');
    if (slash == std::string_view::npos) {
        return "";
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(trimmed.substr(0, slash));
}

bool liesInsideRoot(std::string_view standardizedPath, std::string_view standardizedRoot) {
    return standardizedPath == standardizedRoot || liesBelowRoot(standardizedPath, standardizedRoot);
}

// The slash after the root is what separates a child from a sibling with the same beginning: for
// root "/srv/os9", "/srv/os9/x" passes and "/srv/os9x/y" does not. The length test comes first so
// that the index is valid.
bool liesBelowRoot(std::string_view standardizedPath, std::string_view standardizedRoot) {
    return standardizedPath.size() > standardizedRoot.size() + 1 &&
           standardizedPath.substr(0, standardizedRoot.size()) == standardizedRoot &&
           standardizedPath[standardizedRoot.size()] == '/';
}

std::string hostPath(std::string_view root, std::string_view guestPath) {
    std::string result(root);
    if (!isAbsolute(guestPath)) {
        result += '/';
    }
    result += guestPath;
    return result;
}

} // namespace RFMPathText
