#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Model/Drives/VirtualDrive.h"

// The image of a drive whose guest changes are leaving the host: the drive was ejected or replaced,
// or its image was reloaded from the file, while it differed from its baseline. The guest's changes
// are never dropped without a recovery copy, so the host hands the image to its keeper.
struct DiscardedDiskChanges {
    std::int64_t driveNumber = 0;
    // The drive's image file; empty for a drive made in memory.
    std::string imagePath;
    VirtualDrive::Bytes image;
    // The keeper of those changes (may be null): told how their recovery copy ended.
    std::shared_ptr<GuestChanges> changes{};
};

// Receives discarded changes on the host's thread. It must not call back into the host: it only
// starts the writing of a recovery copy.
using DiscardedDiskChangesKeeper = std::function<void(DiscardedDiskChanges)>;
