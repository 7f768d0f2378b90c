#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace common {

// Whether a read follows a symbolic link at the path itself.
enum class LinkRule { follow, refuse };

// Reads a whole file whose path came from outside. Only regular files are read: a path that names a
// device, a pipe, a socket or a folder is refused before it is opened for reading, so reading it
// can neither block nor trigger a device. Files larger than maxBytes are refused. Throws
// FileFailure.
std::vector<std::uint8_t> readRegularFile(const std::string& path, std::uint64_t maxBytes,
                                          LinkRule links = LinkRule::follow);

} // namespace common
