#pragma once

#include "Bridge/Image.h"

#include <QUrl>

#include <cstdint>
#include <vector>

namespace yarrow {

// Loads a volume file and validates it whole: a raw image that is an OS-9 volume when its
// size is exactly the total sector count of its LSN0 times 256, and a Disk BASIC disk
// otherwise. The first step of every listing, reading and edit.
Image inspect(const QUrl& url);

// The same for bytes already read from a volume file.
Image inspectBytes(VolumeBytes bytes);

} // namespace yarrow
