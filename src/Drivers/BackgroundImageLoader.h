#pragma once

#include <QObject>
#include <memory>

#include "Model/Drives/TessarineImageLoader.h"
#include "platform/OffThread.h"

// Reads and writes disk image files on a work pool, so a read or save of up to 512 MiB never holds up the
// main thread, which serves the guest. Completions are delivered on the thread that creates the loader (the
// main thread); those still due when the loader is destroyed are dropped. A read that fails in a way of its
// own (no memory for the image) completes as an unreadable file.
class BackgroundImageLoader final : public TessarineImageLoader {
  public:
    // Reads on pool; without one, on the application's pool for file reads.
    explicit BackgroundImageLoader(platform::WorkPool* pool = nullptr);

    void load(std::string path, Completion completion) override;
    // Writes and hashes on the pool it reads on.
    void save(std::string path, std::span<const std::uint8_t> image, std::shared_ptr<const void> owner,
              SaveCompletion completion) override;
    // Frees the image on the pool it reads on.
    void release(VirtualDrive::Bytes image) noexcept override;

  private:
    platform::WorkPool& pool_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};
