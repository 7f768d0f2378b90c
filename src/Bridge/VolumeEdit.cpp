#include "Bridge/VolumeEdit.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <algorithm>

namespace yarrow {

namespace {

// The file kept its size and its bytes after the 35-track Disk BASIC file system, then still
// holds a valid volume.
void postCheck(const QUrl& volumeURL, const Image& before) {
    std::vector<uint8_t> after = load(volumeURL);
    const bool sameSize = after.size() == before.bytes.size();
    const bool suffixKept = !before.decb || !sameSize || after.size() <= kDecbDiskBytes ||
                            std::equal(after.begin() + ptrdiff_t(kDecbDiskBytes), after.end(),
                                       before.bytes.begin() + ptrdiff_t(kDecbDiskBytes));
    if (!sameSize || !suffixKept)
        fail("The filesystem operation changed the image size or protected supplementary tracks. "
             "The private working image has been restored.");
    inspectBytes(std::move(after)); // validated as read, not read a second time
}

} // namespace

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change) {
    const Image before = inspect(volumeURL);
    try {
        change(before);
        postCheck(volumeURL, before);
    } catch (...) {
        restore(volumeURL, before.bytes); // its own failure replaces the edit's
        throw;
    }
}

} // namespace yarrow
