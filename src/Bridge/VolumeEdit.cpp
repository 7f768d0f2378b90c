#include "Bridge/VolumeEdit.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <algorithm>

namespace yarrow {

namespace {

constexpr uint64_t kSingleSectorCluster = 256;

const char* const kChangedSizeMessage =
    "The filesystem operation changed the image size or protected supplementary tracks. "
    "The private working image has been restored.";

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
        fail(kChangedSizeMessage);
    Image checked = inspectBytes(std::move(after)); // validated as read, not read a second time
    ValidationCache::keepEdited(volumeURL, file.stamp, std::move(checked));
}

// Bytes edited in memory are validated before they replace the file, so the file never holds a
// volume that does not validate; the check is kept with the stamp of the file just written.
void writeEdited(const QUrl& volumeURL, const Image& before, VolumeBytes edited) {
    // Only OS-9 volumes are edited in memory: they have no supplementary tracks to compare.
    if (edited.size() != before.fileSize || before.decb)
        fail(kChangedSizeMessage);
    Image checked = inspectBytes(std::move(edited));
    rewrite(volumeURL, checked.bytes);
    if (const std::optional<FileStamp> stamp = currentStamp(volumeURL))
        ValidationCache::keepEdited(volumeURL, *stamp, std::move(checked));
}

void edit(const QUrl& volumeURL, const std::function<std::optional<VolumeBytes>(Image& before)>& change,
          bool throughLibrary) {
    Image before = ValidationCache::editable(volumeURL);
    ValidationCache::forget(volumeURL);
    if (throughLibrary || !editedInMemory(before))
        before.bytes.holdInMemory(); // the library may write the file in place
    std::optional<VolumeBytes> edited;
    try {
        edited = change(before);
        if (!edited)
            postCheck(volumeURL, before);
    } catch (const std::exception&) {
        // Only the library writes the file during the change, and it never takes the bytes; a
        // change that took them has written nothing, nor has one of a volume still mapped.
        if (!before.bytes.empty() && !before.bytes.mapped())
            restore(volumeURL, before.bytes); // its own failure replaces the edit's
        throw;
    }
    if (edited)
        writeEdited(volumeURL, before, std::move(*edited));
}

} // namespace

bool editedInMemory(const Image& image) {
    return !image.decb && image.allocationUnit > kSingleSectorCluster;
}

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change) {
    edit(
        volumeURL,
        [&](Image& before) -> std::optional<VolumeBytes> {
            change(before);
            return std::nullopt;
        },
        true);
}

void editVolumeInMemory(const QUrl& volumeURL,
                        const std::function<std::optional<VolumeBytes>(Image& before)>& change) {
    edit(volumeURL, change, false);
}

} // namespace yarrow
