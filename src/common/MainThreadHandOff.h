#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace common {

// A first-in first-out hand-off of items from other threads to the main thread. Other threads push;
// the main thread takes everything pushed so far, in order. push() tells whether the hand-off was
// empty, so that the pusher asks the main thread to take the items only once per batch.
template <typename Item> class MainThreadHandOff {
  public:
    bool push(Item item) {
        std::lock_guard lock(mutex_);
        const bool wasEmpty = items_.empty();
        items_.push_back(std::move(item));
        return wasEmpty;
    }

    std::vector<Item> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }

  private:
    std::mutex mutex_;
    std::vector<Item> items_;
};

} // namespace common
