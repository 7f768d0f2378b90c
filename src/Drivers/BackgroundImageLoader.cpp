#include "Drivers/BackgroundImageLoader.h"

BackgroundImageLoader::BackgroundImageLoader(platform::WorkPool* pool)
    : pool_(pool ? *pool : platform::WorkPool::files()) {}

void BackgroundImageLoader::release(VirtualDrive::Bytes image) {
    if (image.empty()) {
        return;
    }
    // Held by pointer so the job is never a copy of the image; a job dropped unrun at the program's
    // end frees it wherever the job goes.
    auto held = std::make_shared<VirtualDrive::Bytes>(std::move(image));
    (void)platform::offThread(pool_, [held] { VirtualDrive::Bytes().swap(*held); });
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
