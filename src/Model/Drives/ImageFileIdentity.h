#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a drive knew of its image file when it last read or wrote it: the file's inode, how many
// bytes it held, when it was last modified and the digest of those bytes. The drive keeps it in its
// profile reference (the bookmark data, which this platform has no other use for), so that the next
// start tells a file cut short or replaced by another one from the file it served.
//
// The device a file lies on is not part of it: a btrfs subvolume, a network share or a USB disk may
// come back as another device after a reboot with the very same file on it.
struct ImageFileIdentity {
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Nanoseconds since the epoch; with the digest, none in records written before either was kept.
    std::optional<std::int64_t> modified;
    std::optional<std::uint64_t> digest;

    // The identity of the file at path now, with the given size and digest (of the bytes read or
    // written); none when it cannot be looked up.
    static std::optional<ImageFileIdentity> of(const std::string& path, std::uint64_t size,
                                               std::uint64_t digest);
    // The bytes kept in a profile reference, and back; none for bytes that are not such a record (an
    // empty or foreign bookmark).
    std::vector<std::uint8_t> encoded() const;
    static std::optional<ImageFileIdentity> decode(std::span<const std::uint8_t> bytes);

    // Whether `now` holds what this identity was taken of: inode, size and modification time all
    // the same, or else the same digest. A record without a digest can only compare inodes.
    bool holdsSameContents(const ImageFileIdentity& now) const;
};

// What the drive's row says of an image file just read, given what was known of it before (none:
// nothing, or the file was the program's own last write): that it was replaced, that it is shorter
// than before, or that it is not a whole number of 256-byte sectors; empty when none holds.
std::string imageFileProblem(const std::optional<ImageFileIdentity>& before, const ImageFileIdentity& now);
