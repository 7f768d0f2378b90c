#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a volume file as the backend validates and edits them: either held in memory, or
// a private copy-on-write mapping of the file. Through a mapping the sectors an edit never
// touches are neither read nor copied: a sector is read from the file when it is first looked
// at and copied into the process only when it is first written, and nothing written reaches the
// file. A mapping shows the file's present bytes wherever it has not been written, so it is used
// only while nothing writes the file in place (see VolumeEdit.cpp).

namespace yarrow {

class VolumeBytes {
  public:
    VolumeBytes() = default;
    VolumeBytes(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {} // NOLINT: a vector is volume bytes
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
    // Reads a mapping into memory, so later writes of the file no longer show in it.
    void holdInMemory();

    size_t size() const { return mapped() ? mappedSize_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    uint8_t* data() { return mapped() ? mapping_ : owned_.data(); }
    const uint8_t* data() const { return mapped() ? mapping_ : owned_.data(); }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t& operator[](size_t at) { return data()[at]; }
    const uint8_t& operator[](size_t at) const { return data()[at]; }

  private:
    void unmap() noexcept;

    std::vector<uint8_t> owned_;
    uint8_t* mapping_ = nullptr;
    size_t mappedSize_ = 0;
};

} // namespace yarrow
