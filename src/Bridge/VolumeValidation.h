#pragma once

#include "Bridge/Image.h"

#include <span>

// Whole-volume validation: the checks every volume passes before the backend reads it or
// hands it to the disk library, and again after every change.
//
// Validation reads only `image.bytes` and checks the range of every field before it uses it.
// It either ends the operation with one sentence (`fail`) or fills the image: capacity, free
// bytes, allocation unit and one node per file and directory (a directory's content and every
// file's sectors; Disk BASIC files also keep their content).

namespace yarrow {

// An OS-9 RBF volume: geometry, allocation bitmap, boot extent, and the whole directory tree
// from the root descriptor with every sector claimed by exactly one file (hard links claim
// once), no cycles, no shared clusters, and bounded depth, node count and aliased bytes.
void validateOS9(Image& image);
// The same over volume bytes held elsewhere (`image.bytes` is left as it is), so a volume that
// is part of a larger buffer is validated without a copy.
void validateOS9(Image& image, std::span<const uint8_t> bytes);

// A 35-track Disk BASIC disk, optionally followed by whole supplementary tracks (never read):
// the granule table's chains, the directory's names, metadata and lengths, and no granule
// shared by two files.
void validateDECB(Image& image);
// The same over volume bytes held elsewhere (`image.bytes` is left as it is).
void validateDECB(Image& image, std::span<const uint8_t> bytes);

} // namespace yarrow
