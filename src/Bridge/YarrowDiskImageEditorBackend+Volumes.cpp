// Whole volumes: discovery in a working image, extraction into a volume file, writing an
// edited volume file back, and the description of a volume file.
#include "Bridge/YarrowDiskImageEditorBackend.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <QFileInfo>

#include <algorithm>

using namespace yarrow;

namespace {

// Both constants count from the start of whichever buffer they are applied to: bytes 21 to 23 hold
// the start sector and bytes 24 and 25 the size, so the range ends before byte 26.
constexpr ptrdiff_t kBootFields = 21; // LSN0 boot start sector (3 bytes) and boot size (2 bytes)
constexpr ptrdiff_t kBootFieldBytes = 5;

// Fixes the stored type to quint64. uint64_t can be a different built-in type of the same width on
// some platforms, and the variant's type would then vary with the platform.
QVariant number(uint64_t value) {
    return QVariant::fromValue<quint64>(value);
}

QVariantMap volumeDictionary(const Volume& volume) {
    return QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(volume.id)},
        {QStringLiteral("format"), QString::fromStdString(volume.format)},
        {QStringLiteral("name"), text(volume.name)},
        {QStringLiteral("offset_bytes"), number(volume.offset)},
        {QStringLiteral("byte_count"), number(volume.byteCount)},
        {QStringLiteral("index"), number(volume.index)},
    };
}

// The working image's boot file lies outside the OS-9 volume: the volume file must not name it.
bool hasExternalBoot(const std::vector<uint8_t>& image, const Volume& volume) {
    // The format test comes first, so a Disk BASIC volume gives false without its image being
    // searched for boot ranges.
    return volume.format == "os9" && !externalBootRanges(image, volume.byteCount).empty();
}

// Compares canonical paths, so two spellings of a path or a symbolic link to the same file count
// as equal. A file that does not exist yet has an empty canonical path and is therefore never the
// same as another.
bool isSameFile(const QUrl& a, const QUrl& b) {
    const QString first = QFileInfo(a.toLocalFile()).canonicalFilePath();
    const QString second = QFileInfo(b.toLocalFile()).canonicalFilePath();
    return !first.isEmpty() && first == second;
}

} // namespace

std::optional<QVariantList>
YarrowDiskImageEditorBackend::discoverVolumesAtURL(const QUrl& imageURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        QVariantList volumes;
        for (const Volume& volume : ValidationCache::volumes(imageURL))
            volumes.append(volumeDictionary(volume));
        return volumes;
    });
}

bool YarrowDiskImageEditorBackend::extractVolume(const QString& volumeId, const QUrl& imageURL,
                                                 const QUrl& outputURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        StampedBytes file = ValidationCache::load(imageURL);
        // The volume list is requested for the bytes just loaded, because the offsets in it are
        // used below to index exactly this buffer.
        const std::vector<Volume> volumes = ValidationCache::volumes(imageURL, file);
        const Volume& volume = selected(volumes, volumeId.toStdString());
        // Checked before anything is written: with the same file as output, the extracted volume
        // would replace the whole working image.
        if (isSameFile(imageURL, outputURL))
            fail("Extract a volume to a separate private working file.");

        std::vector<uint8_t>& image = file.bytes;
        // Must be decided while the buffer still holds the whole image, because the cut below
        // drops the bytes outside the volume where the boot file lies.
        const bool clearBoot = hasExternalBoot(image, volume);
        // A volume that fills the image needs no copy. Otherwise, with an image of 1000 bytes and
        // a volume at offset 400 of 600 bytes, the new buffer takes bytes 400 to 999. It is built
        // completely before it replaces the old one, so the iterators stay valid while they are
        // read.
        if (volume.offset != 0 || volume.byteCount != image.size()) {
            const auto from = image.begin() + ptrdiff_t(volume.offset);
            image = std::vector<uint8_t>(from, from + ptrdiff_t(volume.byteCount));
        }
        // Runs after the cut, so the offsets count from the start of the volume file. Only the
        // copy in memory changes; the working image on disk keeps its boot fields.
        if (clearBoot)
            std::fill_n(image.begin() + kBootFields, kBootFieldBytes, 0);
        // The cached result for the output is dropped before the file changes, so a write that
        // fails halfway cannot leave an entry describing the earlier content.
        ValidationCache::forget(outputURL);
        restore(outputURL, image);
    });
}

bool YarrowDiskImageEditorBackend::replaceVolume(const QString& volumeId, const QUrl& imageURL,
                                                 const QUrl& volumeURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        StampedBytes file = ValidationCache::load(imageURL);
        const std::vector<Volume> volumes = ValidationCache::volumes(imageURL, file);
        const Volume volume = selected(volumes, volumeId.toStdString());
        std::vector<uint8_t>& image = file.bytes;
        Image edited = inspect(volumeURL);
        // The volume goes back in place, so its size must match exactly: a longer one would run
        // into the bytes behind it and a shorter one would leave old bytes at its end.
        if (edited.bytes.size() != volume.byteCount || edited.decb != (volume.format == "decb"))
            fail("The edited volume changed its size or filesystem type. No changes were applied.");

        // Asked of the image before the copy below, since the volume file may carry the zeroed
        // boot fields that extractVolume wrote and would then no longer point to the boot file.
        const bool keepBoot = hasExternalBoot(image, volume);
        std::vector<uint8_t> bootFields(image.begin() + kBootFields,
                                        image.begin() + kBootFields + kBootFieldBytes);
        std::copy(edited.bytes.begin(), edited.bytes.end(), image.begin() + ptrdiff_t(volume.offset));
        edited = Image(); // released before the whole image is validated again
        // Puts the five saved bytes back over those from the volume file, so the image still finds
        // its boot file after an extract, edit and replace round.
        if (keepBoot)
            std::copy(bootFields.begin(), bootFields.end(), image.begin() + kBootFields);
        // Works on the buffer in memory and its result is not needed; a failure thrown here ends
        // the call before the file on disk is touched.
        discover(image); // the changed image must still hold valid volumes
        ValidationCache::forget(imageURL);
        rewrite(imageURL, image);
    });
}

std::optional<QVariantMap>
YarrowDiskImageEditorBackend::inspectImageAtURL(const QUrl& volumeURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        // The shared pointer keeps the image alive for as long as the reference below is used.
        const std::shared_ptr<const Image> kept = ValidationCache::volume(volumeURL);
        const Image& image = *kept;
        const uint64_t size = image.fileSize;
        // Used space is derived, not stored: a capacity of 1000 with 300 free reports 700. The
        // protected suffix is what a Disk BASIC file holds beyond kDecbDiskBytes, so a file 512
        // bytes longer reports 512.
        return QVariantMap{
            {QStringLiteral("format"), image.decb ? QStringLiteral("decb") : QStringLiteral("os9")},
            {QStringLiteral("format_name"),
             image.decb ? QStringLiteral("Disk BASIC") : QStringLiteral("OS-9 RBF")},
            {QStringLiteral("byte_count"), number(size)},
            {QStringLiteral("writable"), true},
            {QStringLiteral("capacity_bytes"), number(image.capacity)},
            {QStringLiteral("used_bytes"), number(image.capacity - image.free)},
            {QStringLiteral("free_bytes"), number(image.free)},
            {QStringLiteral("allocation_unit_bytes"), number(image.allocationUnit)},
            {QStringLiteral("protected_suffix_bytes"), number(image.decb ? size - kDecbDiskBytes : 0)},
        };
    });
}
