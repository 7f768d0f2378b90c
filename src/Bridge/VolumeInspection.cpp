/*
 * Takes the bytes into an Image, refuses other containers, then picks the validator that fills in
 * the rest.
 */
#include "Bridge/VolumeInspection.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/VolumeValidation.h"

namespace yarrow {

Image inspect(const QUrl& url) {
    return inspectBytes(load(url));
}

Image inspectBytes(VolumeBytes bytes) {
    Image image;
    image.bytes = std::move(bytes);
    image.fileSize = image.bytes.size();
    if (!isRawContainer(image.bytes))
        fail("The editor currently supports raw disk images. Other image containers are preserved but cannot "
             "be edited here.");
    const uint64_t size = image.bytes.size();
    // For example, 161280 bytes are 630 sectors, so OS-9 is chosen only when the first three bytes
    // are 00 02 76.
    if (size % 256 == 0 && size / 256 == be(image.bytes, 0, 3))
        validateOS9(image);
    else
        validateDECB(image);
    return image;
}

} // namespace yarrow
