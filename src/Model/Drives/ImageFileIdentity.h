#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a drive knew of its image file when it last read or wrote it: where the file lies (device and
// inode) and how many bytes it held. The drive keeps it in its profile reference (the bookmark data,
// which this platform has no other use for), so that the next start tells a file cut short or
// replaced by another one from the file it served.
struct ImageFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;

    // The identity of the file at path now, with the given size (the bytes read); none when it
    // cannot be looked up.
    static std::optional<ImageFileIdentity> of(const std::string& path, std::uint64_t size);
    // The bytes kept in a profile reference, and back; none for bytes that are not such a record (an
    // empty or foreign bookmark).
    std::vector<std::uint8_t> encoded() const;
    static std::optional<ImageFileIdentity> decode(std::span<const std::uint8_t> bytes);
};

// What the drive's row says of an image file just read, given what was known of it before (none:
// nothing): that it was replaced, that it is shorter than before, or that it is not a whole number of
// 256-byte sectors; empty when none holds.
std::string imageFileProblem(const std::optional<ImageFileIdentity>& before, const ImageFileIdentity& now);
