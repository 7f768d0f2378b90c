#pragma once

#include <cstdint>

namespace yarrow {

// A run of bytes of a working image (the external boot extent of an OS-9 hard-drive image).
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

} // namespace yarrow
