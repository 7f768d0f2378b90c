/*
 * Holds a volume's bytes either in an owned vector or in a private mapping, with `mapping_`
 * deciding which one the accessors use. Changes go through `write`, which notes the touched
 * sectors while that record exists. Copies and moves carry the record along, and one object at a
 * time owns a mapping and unmaps it.
 */
#include "Bridge/VolumeBytes.h"

#include "Bridge/BackendFailure.h"

#include <algorithm>
#include <sys/mman.h>
#include <utility>

namespace yarrow {

VolumeBytes VolumeBytes::mapPrivately(int fd, size_t size) {
    VolumeBytes bytes;
    if (size == 0)
        return bytes;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED)
        return bytes;
    bytes.mapping_ = static_cast<uint8_t*>(mapping);
    bytes.mappedSize_ = size;
    return bytes;
}

// Copying a mapping reads all of it from the file.
VolumeBytes::VolumeBytes(const VolumeBytes& other)
    : owned_(other.begin(), other.end()), written_(other.written_) {}

VolumeBytes& VolumeBytes::operator=(const VolumeBytes& other) {
    // The copy is complete before it is moved in, so a failed allocation leaves this object
    // unchanged.
    if (this != &other)
        *this = VolumeBytes(other);
    return *this;
}

VolumeBytes::VolumeBytes(VolumeBytes&& other) noexcept
    : owned_(std::move(other.owned_)), mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)), written_(std::move(other.written_)) {
    other.owned_.clear();
    // A moved-from optional still counts as set, so it is reset explicitly.
    other.written_ = std::nullopt;
}

VolumeBytes& VolumeBytes::operator=(VolumeBytes&& other) noexcept {
    if (this != &other) {
        // The old mapping must go before its pointer is overwritten, or it would leak.
        unmap();
        owned_ = std::move(other.owned_);
        other.owned_.clear();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
        written_ = std::move(other.written_);
        other.written_ = std::nullopt;
    }
    return *this;
}

VolumeBytes::~VolumeBytes() {
    unmap();
}

void VolumeBytes::holdInMemory() {
    // The vector is filled before the assignment unmaps its source.
    if (mapped())
        *this = VolumeBytes(std::vector<uint8_t>(begin(), end()));
    written_ = std::nullopt;
}

std::span<uint8_t> VolumeBytes::write(uint64_t offset, uint64_t length) {
    // Testing `offset` first keeps the subtraction from wrapping. In 1024 bytes, offset 1000 with
    // length 100 fails, as only 24 remain.
    if (offset > size() || length > size() - offset)
        fail("The disk image contains a truncated structure.");
    if (length == 0)
        return {};
    if (written_) {
        // The end is rounded up: 10 bytes at offset 250 give sectors 0 up to 2.
        const SectorRun run{offset / kSector, (offset + length + kSector - 1) / kSector};
        // Consecutive writes often fall in the same or the next sectors: they extend one run.
        if (!written_->empty() && run.first <= written_->back().end && run.end >= written_->back().first) {
            // Only the latest run is widened: {0, 2} followed by {2, 3} becomes {0, 3}.
            written_->back().first = std::min(written_->back().first, run.first);
            written_->back().end = std::max(written_->back().end, run.end);
        } else {
            written_->push_back(run);
        }
    }
    uint8_t* start = mapped() ? mapping_ : owned_.data();
    return std::span<uint8_t>(start + offset, size_t(length));
}

// Resetting both fields makes a second call harmless and returns the accessors to `owned_`.
void VolumeBytes::unmap() noexcept {
    if (mapping_)
        ::munmap(mapping_, mappedSize_);
    mapping_ = nullptr;
    mappedSize_ = 0;
}

} // namespace yarrow
