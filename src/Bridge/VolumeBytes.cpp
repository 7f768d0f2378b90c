#include "Bridge/VolumeBytes.h"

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

VolumeBytes::VolumeBytes(const VolumeBytes& other) : owned_(other.begin(), other.end()) {}

VolumeBytes& VolumeBytes::operator=(const VolumeBytes& other) {
    if (this != &other)
        *this = VolumeBytes(other);
    return *this;
}

VolumeBytes::VolumeBytes(VolumeBytes&& other) noexcept
    : owned_(std::move(other.owned_)), mapping_(std::exchange(other.mapping_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {
    other.owned_.clear();
}

VolumeBytes& VolumeBytes::operator=(VolumeBytes&& other) noexcept {
    if (this != &other) {
        unmap();
        owned_ = std::move(other.owned_);
        other.owned_.clear();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
    }
    return *this;
}

VolumeBytes::~VolumeBytes() {
    unmap();
}

void VolumeBytes::holdInMemory() {
    if (mapped())
        *this = VolumeBytes(std::vector<uint8_t>(begin(), end()));
}

void VolumeBytes::unmap() noexcept {
    if (mapping_)
        ::munmap(mapping_, mappedSize_);
    mapping_ = nullptr;
    mappedSize_ = 0;
}

} // namespace yarrow
