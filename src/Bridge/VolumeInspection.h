#pragma once

#include "Bridge/Image.h"

#include <QUrl>

namespace yarrow {

// Loads a volume file and validates it whole: a raw image that is an OS-9 volume when its
// size is exactly the total sector count of its LSN0 times 256, and a Disk BASIC disk
// otherwise. The first step of every listing, reading and edit.
Image inspect(const QUrl& url);

} // namespace yarrow
