#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Model/Drives/VirtualDrive.h"

// Reads and writes disk image files for the host (VirtualDrive::readImageFile, writeImageFile). The
// engine reaches image files only through this interface when the guest asks for a disk or a save, since an
// image may be 512 MiB and the engine's thread serves the guest: the application gives one that reads on a
// worker (src/Drivers BackgroundImageLoader); the default one reads and writes at once.
class TessarineImageLoader {
  public:
    using Completion = std::function<void(VirtualDrive::ImageRead)>;

    virtual ~TessarineImageLoader() = default;

    // Reads the image file at path and calls the completion with what the read gave, on the engine's
    // thread: later, or before returning for the immediate loader.
    virtual void load(std::string path, Completion completion) = 0;

    // Writes an image durably to the file at path and takes the digest of what it wrote
    // (VirtualDrive::writeImageFile), and calls the completion with what the writing gave, on the
    // engine's thread: later, or before returning for the immediate loader. The image's bytes stay
    // as they are until the completion runs (VirtualDrive::beginSave), and owner (the drive) is held
    // until they are written, even when the completion is dropped.
    using SaveCompletion = std::function<void(VirtualDrive::SaveOutcome)>;
    virtual void save(std::string path, std::span<const std::uint8_t> image,
                      std::shared_ptr<const void> owner, SaveCompletion completion);

    // Lets go of an image the host no longer holds: one a drive replaced, or held when it went.
    // Freeing hundreds of MiB takes tens of milliseconds; a loader that reads elsewhere frees it
    // there too. This one frees it at once. Called on any thread (a drive may go on any thread),
    // and never throws.
    virtual void release(VirtualDrive::Bytes image) noexcept;

    // A loader that reads on the calling thread and completes before returning.
    static std::shared_ptr<TessarineImageLoader> immediate();
};
