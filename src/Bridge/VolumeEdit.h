#pragma once

#include "Bridge/Image.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The protocol of every edit of a volume file. The volume is read once and stands validated
// before the change: by the check kept from its last validation when the file is unchanged
// since (ValidationCache.h), else by a full validation. Then the change is made in one of two
// ways:
// - through the disk library, which writes the file in place: afterwards the file must have
//   kept its size (and, on Disk BASIC, its supplementary tracks) and is read and validated
//   again; any failure writes the volume file back with the bytes it held before, then ends the
//   operation with the failure's sentence (or with the write-back's own sentence when even that
//   fails);
// - in memory (editVolumeInMemory): the change returns the volume's new bytes, which must keep
//   the size and are validated before anything is written, then replace the file atomically; a
//   refused change leaves the file as it was.
// Either way the check after the change is kept for the next listing of the file.
//
// An edit starts from a private copy-on-write mapping of the file (VolumeBytes.h), so the
// sectors it does not touch are neither read nor copied; the write-back compares it with the
// file and writes only the sectors that differ (PrivateFiles.h rewrite). A volume the library
// may change is held in memory instead: the library writes the file in place, which a mapping
// would show, and a failed change is undone from the bytes held.

namespace yarrow {

// True for the volumes every edit changes in memory, never through the library: OS-9 volumes
// whose clusters span several sectors (the library allocates single sectors there).
bool editedInMemory(const Image& image);

void editVolume(const QUrl& volumeURL, const std::function<void(const Image& before)>& change);

// The change may take the bytes of `before` (std::move) to edit them in place; it returns them
// edited, or nothing when it changed the file through the library instead.
void editVolumeInMemory(const QUrl& volumeURL,
                        const std::function<std::optional<VolumeBytes>(Image& before)>& change);

} // namespace yarrow
