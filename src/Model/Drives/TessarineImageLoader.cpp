/*
 * Does image loading and saving on the calling thread, calling the completion before returning and
 * passing a FileError to it as a value.
 */
#include "Model/Drives/TessarineImageLoader.h"

namespace {

class ImmediateImageLoader final : public TessarineImageLoader {
  public:
    void load(std::string path, Completion completion) override {
        completion(VirtualDrive::readImageFile(path));
    }
};

} // namespace

// The owner parameter lives until this returns, by which time the bytes have been written.
void TessarineImageLoader::save(std::string path, std::span<const std::uint8_t> image,
                                std::shared_ptr<const void> owner, SaveCompletion completion) {
    (void)owner;
    completion(VirtualDrive::writeImageFile(path, image));
}

void TessarineImageLoader::release(VirtualDrive::Bytes image) noexcept {
    (void)image;
}

std::shared_ptr<TessarineImageLoader> TessarineImageLoader::immediate() {
    return std::make_shared<ImmediateImageLoader>();
}
