#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text operations on the paths of the remote file manager. They never touch the file system:
// standardizing removes "." and ".." components by their text alone (symbolic links are the
// business of RFMContainment).
namespace RFMPathText {

// Absolute in the platform's sense: begins with "/" or "~".
bool isAbsolute(std::string_view path);

// Components split at "/"; empty components are dropped.
std::vector<std::string> components(std::string_view path);

// Removes "." components, lets each ".." remove the component before it (never climbing above
// "/"), collapses repeated "/" and drops a trailing "/". "/" stays "/". A relative path stays
// relative and keeps the ".." components that have nothing left to remove.
std::string standardize(std::string_view path);

// The directory joined with one relative component or path, one "/" between them.
std::string appendingPathComponent(std::string_view directory, std::string_view name);

// The path without its last component ("/a/b" -> "/a", "/a" -> "/", "a" -> "").
std::string deletingLastPathComponent(std::string_view path);

// The root test on standardized texts: the path equals the root or lies below it.
bool liesInsideRoot(std::string_view standardizedPath, std::string_view standardizedRoot);

// The same, but the root itself does not count: the path lies strictly below the root.
bool liesBelowRoot(std::string_view standardizedPath, std::string_view standardizedRoot);

// The host path of a guest path: root followed by an absolute path, or root, "/" and a
// relative one.
std::string hostPath(std::string_view root, std::string_view guestPath);

} // namespace RFMPathText
