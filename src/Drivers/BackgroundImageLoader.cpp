/*
 * Turns each read or save into a task on the pool, whose outcome platform::deliver hands to the
 * completion through context_. An error that VirtualDrive reports passes through as it is; a task
 * that fails outright becomes a general read or write error.
 */
#include "Drivers/BackgroundImageLoader.h"

BackgroundImageLoader::BackgroundImageLoader(platform::WorkPool* pool)
    : pool_(pool ? *pool : platform::WorkPool::files()) {}

void BackgroundImageLoader::release(VirtualDrive::Bytes image) noexcept {
    // An empty image has no bytes worth a trip to the pool.
    if (!image.empty()) {
        platform::releaseOffThread(pool_, std::move(image));
    }
}

void BackgroundImageLoader::load(std::string path, Completion completion) {
    platform::deliver(
        context_.get(),
        platform::offThread(pool_, [path = std::move(path)] { return VirtualDrive::readImageFile(path); }),
        [completion = std::move(completion)](common::Outcome<VirtualDrive::ImageRead> read) {
            completion(read.ok() ? std::move(read).take()
                                 : VirtualDrive::ImageRead(FileError(FileError::Code::fileReadUnknown)));
        });
}

void BackgroundImageLoader::save(std::string path, std::span<const std::uint8_t> image,
                                 std::shared_ptr<const void> owner, SaveCompletion completion) {
    // image is only a view, so the task holds owner to keep the bytes alive until they are
    // written.
    platform::deliver(
        context_.get(),
        platform::offThread(pool_,
                            [path = std::move(path), image, owner = std::move(owner)] {
                                return VirtualDrive::writeImageFile(path, image);
                            }),
        [completion = std::move(completion)](common::Outcome<VirtualDrive::SaveOutcome> written) {
            completion(written.ok()
                           ? std::move(written).take()
                           : VirtualDrive::SaveOutcome(FileError(FileError::Code::fileWriteUnknown)));
        });
}
