/*
 * Looks up nodes by path without regard to letter case and supplies their content, either as kept
 * by validation or collected sector by sector.
 */
#include "Bridge/Image.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"

#include <algorithm>

namespace yarrow {

const Node& Image::find(const std::string& path) const {
    const auto found = nodes.find(lower(path));
    if (found == nodes.end())
        fail("The selected image entry no longer exists.");
    return found->second;
}

std::vector<uint8_t> Image::content(const Node& node) const {
    if (decb || node.directory)
        return node.bytes;
    std::vector<uint8_t> result;
    result.reserve(node.size);
    for (const uint64_t sector : node.sectors) {
        // An allocation may hold more sectors than the size needs; the rest are skipped.
        if (result.size() >= node.size)
            break;
        if ((sector + 1) * kSector > bytes.size())
            fail("The disk image contains a truncated structure.");
        const auto from = bytes.begin() + ptrdiff_t(sector * kSector);
        // The last sector is cut to the size: a file of 300 bytes takes 256 from its first sector
        // and 44 from its second.
        result.insert(result.end(), from, from + ptrdiff_t(std::min(kSector, node.size - result.size())));
    }
    if (result.size() < node.size)
        fail("The OS-9 file is shorter than its descriptor claims.");
    return result;
}

} // namespace yarrow
