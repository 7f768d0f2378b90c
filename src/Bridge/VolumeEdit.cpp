#include "Bridge/VolumeEdit.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <algorithm>

namespace yarrow {

namespace {

// The file kept its size and its bytes after the 35-track Disk BASIC file system, then still
// holds a valid volume; that check is kept for the next listing of the file.
void postCheck(const QUrl& volumeURL, const Image& before) {
    StampedBytes file = ValidationCache::load(volumeURL);
    std::vector<uint8_t>& after = file.bytes;
    const bool sameSize = after.size() == before.bytes.size();
    const bool suffixKept = !before.decb || !sameSize || after.size() <= kDecbDiskBytes ||
                            std::equal(after.begin() + ptrdiff_t(kDecbDiskBytes), after.end(),
                                       before.bytes.begin() + ptrdiff_t(kDecbDiskBytes));
    if (!sameSize || !suffixKept)
        fail("The filesystem operation changed the image size or protected supplementary tracks. "
             "The private working image has been restored.");
    Image checked = inspectBytes(std::move(after)); // validated as read, not read a second time
    ValidationCache::keepEdited(volumeURL, file.stamp, std::move(checked));
}

} // namespace

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change) {
    const Image before = inspect(volumeURL);
    ValidationCache::forget(volumeURL);
    try {
        change(before);
        postCheck(volumeURL, before);
    } catch (...) {
        restore(volumeURL, before.bytes); // its own failure replaces the edit's
        throw;
    }
}

} // namespace yarrow
