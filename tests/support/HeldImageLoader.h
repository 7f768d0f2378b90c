/*
 * Queues each load and save with its completion and does the file work only inside finishReads()
 * or finishSaves(), on the thread that calls them. Completions run there synchronously, in the
 * order of the requests.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Model/Drives/TessarineImageLoader.h"

// An image loader whose reads and saves wait until the test lets them finish, as a worker's would.
class HeldImageLoader final : public TessarineImageLoader {
  public:
    void load(std::string path, Completion completion) override {
        held_.emplace_back(std::move(path), std::move(completion));
    }
    void save(std::string path, std::span<const std::uint8_t> image, std::shared_ptr<const void>,
              SaveCompletion completion) override {
        saves_.push_back({std::move(path), image, std::move(completion)});
    }
    bool holdsSaves() const { return !saves_.empty(); }
    void finishSaves() {
        // Moving the queue out first lets a completion request another save: it joins the emptied
        // `saves_` and waits for the next finishSaves(), leaving the loop's vector untouched.
        auto saves = std::move(saves_);
        saves_.clear();
        for (auto& save : saves) {
            save.completion(VirtualDrive::writeImageFile(save.path, save.image));
        }
    }
    // The images the host let go of, by their first byte.
    void release(VirtualDrive::Bytes image) noexcept override {
        // An empty image is noted as 0, the same as one whose first byte is 0.
        released.push_back(image.empty() ? 0 : image[0]);
    }
    bool holdsReads() const { return !held_.empty(); }
    std::vector<std::uint8_t> released;
    void finishReads() {
        auto reads = std::move(held_);
        held_.clear();
        for (auto& [path, completion] : reads) {
            completion(VirtualDrive::readImageFile(path));
        }
    }

  private:
    struct HeldSave {
        std::string path;
        std::span<const std::uint8_t> image;
        SaveCompletion completion;
    };
    std::vector<std::pair<std::string, Completion>> held_;
    std::vector<HeldSave> saves_;
};
