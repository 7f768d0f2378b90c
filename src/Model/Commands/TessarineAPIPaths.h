#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace TessarineAPI {

// The user's home folder: $HOME, or the password entry's folder when $HOME is not set.
std::string userHomeFolder();

// A path under the home folder written with "~" in its place; any other path unchanged.
std::string shortenedPath(std::string_view path, std::string_view homeFolder);
std::string shortenedPath(std::string_view path);

// The host file that the guest names by a typed text: a file URL, "~/..." under the home folder,
// an absolute path, or a path relative to the current working folder. Every "*" becomes "!".
std::filesystem::path serverFileURL(std::string_view text, std::string_view homeFolder,
                                    const std::filesystem::path& workingFolder);
std::filesystem::path serverFileURL(std::string_view text);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hexValue(char c);

} // namespace TessarineAPI
