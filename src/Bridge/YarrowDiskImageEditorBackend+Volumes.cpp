// Whole volumes: discovery in a working image, extraction into a volume file, writing an
// edited volume file back, and the description of a volume file.
#include "Bridge/YarrowDiskImageEditorBackend.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeInspection.h"

#include <QFileInfo>

#include <algorithm>

using namespace yarrow;

namespace {

constexpr ptrdiff_t kBootFields = 21; // LSN0 boot start sector (3 bytes) and boot size (2 bytes)
constexpr ptrdiff_t kBootFieldBytes = 5;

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
    return volume.format == "os9" && !externalBootRanges(image, volume.byteCount).empty();
}

bool isSameFile(const QUrl& a, const QUrl& b) {
    const QString first = QFileInfo(a.toLocalFile()).canonicalFilePath();
    const QString second = QFileInfo(b.toLocalFile()).canonicalFilePath();
    return !first.isEmpty() && first == second;
}

} // namespace

std::optional<QVariantList>
YarrowDiskImageEditorBackend::discoverVolumesAtURL(const QUrl& imageURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        const std::vector<uint8_t> image = load(imageURL);
        if (!isRawContainer(image))
            fail("The editor supports raw floppy and hard-drive images; other containers are preserved "
                 "without "
                 "conversion.");
        QVariantList volumes;
        for (const Volume& volume : discover(image))
            volumes.append(volumeDictionary(volume));
        return volumes;
    });
}

bool YarrowDiskImageEditorBackend::extractVolume(const QString& volumeId, const QUrl& imageURL,
                                                 const QUrl& outputURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        const std::vector<uint8_t> image = load(imageURL);
        const std::vector<Volume> volumes = discover(image);
        const Volume& volume = selected(volumes, volumeId.toStdString());
        if (isSameFile(imageURL, outputURL))
            fail("Extract a volume to a separate private working file.");

        const auto from = image.begin() + ptrdiff_t(volume.offset);
        std::vector<uint8_t> copy(from, from + ptrdiff_t(volume.byteCount));
        if (hasExternalBoot(image, volume))
            std::fill_n(copy.begin() + kBootFields, kBootFieldBytes, 0);
        restore(outputURL, copy);
    });
}

bool YarrowDiskImageEditorBackend::replaceVolume(const QString& volumeId, const QUrl& imageURL,
                                                 const QUrl& volumeURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        std::vector<uint8_t> image = load(imageURL);
        const std::vector<Volume> volumes = discover(image);
        const Volume volume = selected(volumes, volumeId.toStdString());
        const Image edited = inspect(volumeURL);
        if (edited.bytes.size() != volume.byteCount || edited.decb != (volume.format == "decb"))
            fail("The edited volume changed its size or filesystem type. No changes were applied.");

        const bool keepBoot = hasExternalBoot(image, volume);
        std::vector<uint8_t> bootFields(image.begin() + kBootFields,
                                        image.begin() + kBootFields + kBootFieldBytes);
        std::copy(edited.bytes.begin(), edited.bytes.end(), image.begin() + ptrdiff_t(volume.offset));
        if (keepBoot)
            std::copy(bootFields.begin(), bootFields.end(), image.begin() + kBootFields);
        discover(image); // the changed image must still hold valid volumes
        restore(imageURL, image);
    });
}

std::optional<QVariantMap>
YarrowDiskImageEditorBackend::inspectImageAtURL(const QUrl& volumeURL, YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        const Image image = inspect(volumeURL);
        const uint64_t size = image.bytes.size();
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
