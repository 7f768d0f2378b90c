#pragma once

#include "Bridge/Image.h"

#include <QUrl>

#include <functional>

// The protocol of every edit of a volume file: validate the whole volume first, make the
// change, check that the file kept its size (and, on Disk BASIC, its supplementary tracks) and
// validate it again. Any failure after the first validation writes the volume file back with
// the bytes it held before, then ends the operation with the failure's sentence (or with the
// write-back's own sentence when even that fails).

namespace yarrow {

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change);

} // namespace yarrow
