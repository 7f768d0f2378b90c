#include "Bridge/VolumeEdit.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <algorithm>

namespace yarrow {

namespace {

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
void writeEdited(const QUrl& volumeURL, const Image& before, std::vector<uint8_t> edited) {
    // Only OS-9 volumes are edited in memory: they have no supplementary tracks to compare.
    if (edited.size() != before.fileSize || before.decb)
        fail(kChangedSizeMessage);
    Image checked = inspectBytes(std::move(edited));
    rewrite(volumeURL, checked.bytes);
    if (const std::optional<FileStamp> stamp = currentStamp(volumeURL))
        ValidationCache::keepEdited(volumeURL, *stamp, std::move(checked));
}

} // namespace

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change) {
    editVolumeInMemory(volumeURL, [&](Image& before) -> std::optional<std::vector<uint8_t>> {
        change(before);
        return std::nullopt;
    });
}

void editVolumeInMemory(const QUrl& volumeURL,
                        const std::function<std::optional<std::vector<uint8_t>>(Image& before)>& change) {
    Image before = ValidationCache::checked(volumeURL, ValidationCache::load(volumeURL));
    ValidationCache::forget(volumeURL);
    std::optional<std::vector<uint8_t>> edited;
    try {
        edited = change(before);
        if (!edited)
            postCheck(volumeURL, before);
    } catch (const std::exception&) {
        // Only the library writes the file during the change, and it never takes the bytes; a
        // change that took them has written nothing.
        if (!before.bytes.empty())
            restore(volumeURL, before.bytes); // its own failure replaces the edit's
        throw;
    }
    if (edited)
        writeEdited(volumeURL, before, std::move(*edited));
}

} // namespace yarrow
