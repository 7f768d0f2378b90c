/*
 * Turns the text typed for a host file into a path, and shortens paths under the home folder for
 * display. Typed text is tried in a fixed order: file URL, home-relative, absolute, then relative
 * to the working folder. The overloads with fewer parameters read the home and working folders
 * from the process and pass them to the full ones, which work from their arguments alone. Nothing
 * here checks that a file exists.
 */
#include "Model/Commands/TessarineAPIPaths.h"

#include <cctype>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace TessarineAPI {

namespace {

std::string withoutTrailingSlashes(std::string folder) {
    // Stops at one character, so "/" stays "/" and "///" becomes "/".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Percent escapes decoded; an escaped NUL stays escaped so that it can never cut the path short.
std::string percentDecoded(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: in "a%2" the index test fails and the percent sign is kept
        // as typed.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            const char decoded = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (decoded != '\0') {
                result += decoded;
                i += 2;
                continue;
            }
        }
        // Reached by plain characters, malformed escapes and "%00", whose two zeros are then
        // copied by the next turns of the loop.
        result += text[i];
    }
    return result;
}

// The path of a "file:" URL, or nothing when the text is not a file URL.
std::optional<std::string> fileURLPath(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    // The text before the first colon must look like a URL scheme, so "~/a:b" is left to the plain
    // path rules.
    const auto scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) {
        return std::nullopt;
    }
    std::string lowered;
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lowered != "file") {
        return std::nullopt;
    }
    auto rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        // The authority (normally empty or "localhost") names no part of the path.
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The query and fragment are cut before decoding, so an escaped "%3F" survives as a question
    // mark in the file name.
    const auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) {
        rest = rest.substr(0, end);
    }
    std::string path = percentDecoded(rest);
    return path.empty() ? std::string("/") : path;
}

} // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string userHomeFolder() {
    // An empty HOME counts as not set.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return withoutTrailingSlashes(home);
    }
    // The strings of entry point into this buffer, so it must live until pw_dir has been copied.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry; only found tells the two cases apart.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return withoutTrailingSlashes(found->pw_dir);
    }
    return "/";
}

std::string shortenedPath(std::string_view path, std::string_view homeFolder) {
    // Without this test an empty home would match every path, and "/etc" would become "~/etc".
    if (homeFolder.empty()) {
        return std::string(path);
    }
    if (path == homeFolder) {
        return "~";
    }
    // The slash test keeps the match to whole folder names: with home "/home/me", "/home/me/x"
    // becomes "~/x" but "/home/men" stays as it is.
    if (path.size() > homeFolder.size() && path.starts_with(homeFolder) && path[homeFolder.size()] == '/') {
        return "~" + std::string(path.substr(homeFolder.size()));
    }
    return std::string(path);
}

std::string shortenedPath(std::string_view path) {
    return shortenedPath(path, userHomeFolder());
}

std::filesystem::path serverFileURL(std::string_view text, std::string_view homeFolder,
                                    const std::filesystem::path& workingFolder) {
    std::string typed(text);
    // Replaced before the text is interpreted, so the rule covers file URLs too, while a "*"
    // already in homeFolder or workingFolder is kept.
    for (char& c : typed) {
        if (c == '*') {
            c = '!';
        }
    }
    if (auto path = fileURLPath(typed)) {
        return std::filesystem::path(*path);
    }
    if (typed.starts_with("~/")) {
        // Appended as text: "~//etc" stays under the home folder instead of becoming "/etc".
        std::string_view rest(typed);
        rest.remove_prefix(2);
        while (rest.starts_with('/')) {
            rest.remove_prefix(1);
        }
        std::string base(homeFolder);
        // A home of "/" already ends in a slash and gets no second one.
        if (!base.ends_with('/')) {
            base += '/';
        }
        return std::filesystem::path(base + std::string(rest));
    }
    if (typed.starts_with("/")) {
        return std::filesystem::path(typed);
    }
    // A lone "~" or "~name/x" also lands here and is taken as an ordinary relative name.
    return workingFolder / typed;
}

std::filesystem::path serverFileURL(std::string_view text) {
    std::error_code error;
    // The overload with an error code does not throw when the working folder cannot be read, for
    // instance because it was removed.
    auto workingFolder = std::filesystem::current_path(error);
    if (error) {
        workingFolder = "/";
    }
    return serverFileURL(text, userHomeFolder(), workingFolder);
}

} // namespace TessarineAPI
