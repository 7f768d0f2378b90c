#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The bytes of a volume file as the backend validates and edits them: either held in memory, or
// a private copy-on-write mapping of the file. Through a mapping the sectors an edit never
// touches are neither read nor copied: a sector is read from the file when it is first looked
// at and copied into the process only when it is first written, and nothing written reaches the
// file. A mapping shows the file's present bytes wherever it has not been written, so it is used
// only while nothing writes the file in place (see VolumeEdit.cpp).
//
// The bytes change only through `write`, which records the sectors it hands out: the bytes of a
// mapping (and its copies) then differ from the file only inside the recorded sectors, so the
// write-back compares those instead of the whole volume. There is no other way to change them.

namespace yarrow {

// The bytes of a sector, the unit every OS-9 and Disk BASIC volume is addressed in.
inline constexpr uint64_t kSector = 256;

// Sectors `first` up to, not including, `end`.
struct SectorRun {
    uint64_t first = 0;
    uint64_t end = 0;
};

class VolumeBytes {
  public:
    VolumeBytes() = default;
    // Bytes of unknown relation to the file: every sector may differ from it.
    VolumeBytes(std::vector<uint8_t> bytes) : owned_(std::move(bytes)), written_(std::nullopt) {} // NOLINT
    // Maps `size` bytes of the open file privately; empty when the system refuses the mapping.
    static VolumeBytes mapPrivately(int fd, size_t size);

    // A copy is always held in memory.
    VolumeBytes(const VolumeBytes& other);
    VolumeBytes& operator=(const VolumeBytes& other);
    // The moved-from bytes are empty.
    VolumeBytes(VolumeBytes&& other) noexcept;
    VolumeBytes& operator=(VolumeBytes&& other) noexcept;
    ~VolumeBytes();

    bool mapped() const { return mapping_ != nullptr; }
    // Reads a mapping into memory, so later writes of the file no longer show in it; the file
    // may then change beneath, so the written sectors stop being known.
    void holdInMemory();

    // The `length` bytes at `offset`, to be changed; the sectors they lie in are recorded first.
    // A range past the end fails with "The disk image contains a truncated structure."
    std::span<uint8_t> write(uint64_t offset, uint64_t length);
    // The sectors handed out by `write` since the bytes were mapped from the file (in the order
    // written, possibly overlapping); none when the bytes did not come from a mapping.
    const std::optional<std::vector<SectorRun>>& written() const { return written_; }

    size_t size() const { return mapped() ? mappedSize_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    const uint8_t* data() const { return mapped() ? mapping_ : owned_.data(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    const uint8_t& operator[](size_t at) const { return data()[at]; }

  private:
    void unmap() noexcept;

    std::vector<uint8_t> owned_;
    uint8_t* mapping_ = nullptr;
    size_t mappedSize_ = 0;
    std::optional<std::vector<SectorRun>> written_{std::vector<SectorRun>()};
};

} // namespace yarrow
