#pragma once

#include <string>

// The file name under which a received disk is stored. Names come from outside (the companion, a
// library export), so only their last path component is used, and a component that could not be a
// plain, visible file name here becomes "Received.dsk": an empty one, "." and "..", one longer than
// 255 bytes, one that is not UTF-8, and one holding a control, format or line-separating character
// (such as U+202E, which would show the name reversed).
namespace ReceivedDiskName {

inline constexpr const char* fallback = "Received.dsk";
inline constexpr std::size_t maximumBytes = 255;

std::string stored(const std::string& name);

} // namespace ReceivedDiskName
