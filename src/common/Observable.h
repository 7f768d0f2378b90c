#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace common {

// The engine's one change-listener mechanism. An object that has observable state owns an
// Observable and calls notifyChanged(property) when a property really changed. Views subscribe
// and keep the returned Subscription; dropping it ends the subscription, so a destroyed view is
// never called back.
class Observable {
  public:
    using Listener = std::function<void(std::string_view property)>;

    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }
        void reset() {
            if (auto owner = owner_.lock()) {
                owner->erase(id_);
            }
            owner_.reset();
        }

      private:
        friend class Observable;
        Subscription(std::weak_ptr<std::map<std::uint64_t, Listener>> owner, std::uint64_t id)
            : owner_(std::move(owner)), id_(id) {}
        std::weak_ptr<std::map<std::uint64_t, Listener>> owner_;
        std::uint64_t id_ = 0;
    };

    Observable() : listeners_(std::make_shared<std::map<std::uint64_t, Listener>>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] Subscription subscribe(Listener listener) {
        auto id = nextId_++;
        listeners_->emplace(id, std::move(listener));
        return Subscription(listeners_, id);
    }

    void notifyChanged(std::string_view property) const {
        // Copy first: a listener may subscribe or unsubscribe while being called.
        auto keep = listeners_;
        auto snapshot = *keep;
        for (auto& [id, listener] : snapshot) {
            if (keep->count(id)) {
                listener(property);
            }
        }
    }

    // Assigns and notifies only when the value differs from the stored one.
    template <typename T, typename U> bool update(T& field, U&& value, std::string_view property) {
        if (field == value) {
            return false;
        }
        field = std::forward<U>(value);
        notifyChanged(property);
        return true;
    }

    std::size_t listenerCount() const { return listeners_->size(); }

  private:
    std::shared_ptr<std::map<std::uint64_t, Listener>> listeners_;
    std::uint64_t nextId_ = 1;
};

} // namespace common
