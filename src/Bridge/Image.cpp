#include "Bridge/Image.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"

namespace yarrow {

const Node& Image::find(const std::string& path) const {
    const auto found = nodes.find(lower(path));
    if (found == nodes.end())
        fail("The selected image entry no longer exists.");
    return found->second;
}

} // namespace yarrow
