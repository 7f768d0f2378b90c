#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace common {

// The engine's one change-listener mechanism. An object that has observable state owns an
// Observable and calls notifyChanged(field) when a field really changed; a listener learns which
// field by its identity (a value of the owner's Field type, usually an enumeration), never by a
// name to compare. Views subscribe and keep the returned Subscription; dropping it ends the
// subscription, so a destroyed view is never called back.
//
// An Observable belongs to the thread that made it (the owner's thread, the main thread for the
// engine): debug builds assert that every notification happens there.
template <typename Field> class Observable {
  public:
    using Listener = std::function<void(Field field)>;

  private:
    // The listeners in subscription order. A notification walks them without copying anything:
    // the deque keeps each listener in place while others subscribe, and a listener that ends its
    // subscription during a notification is only marked, then removed once no notification runs.
    struct Listeners {
        struct Entry {
            std::uint64_t id = 0;
            Listener listener;
            bool active = true;
        };
        std::deque<Entry> entries;
        int notifying = 0;
        bool hasInactive = false;

        void erase(std::uint64_t id) {
            auto found =
                std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
            if (found == entries.end()) {
                return;
            }
            if (notifying > 0) {
                found->active = false;
                hasInactive = true;
            } else {
                entries.erase(found);
            }
        }
        void removeInactive() {
            std::erase_if(entries, [](const Entry& e) { return !e.active; });
            hasInactive = false;
        }
    };

  public:
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                owner_ = std::move(other.owner_);
                id_ = other.id_;
            }
            return *this;
        }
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
        Subscription(std::weak_ptr<Listeners> owner, std::uint64_t id) : owner_(std::move(owner)), id_(id) {}
        std::weak_ptr<Listeners> owner_;
        std::uint64_t id_ = 0;
    };

    Observable() : listeners_(std::make_shared<Listeners>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] Subscription subscribe(Listener listener) {
        auto id = nextId_++;
        listeners_->entries.push_back({id, std::move(listener), true});
        return Subscription(listeners_, id);
    }

    // Calls every listener subscribed before the call and still subscribed when its turn comes.
    // Allocates nothing; the listeners may subscribe, unsubscribe and notify again meanwhile.
    void notifyChanged(Field field) const {
        assert(isOwningThread() && "observable state changed off its owner's thread");
        const auto keep = listeners_; // a listener may destroy the owner of this Observable
        Listeners& listeners = *keep;
        const std::size_t count = listeners.entries.size();
        ++listeners.notifying;
        for (std::size_t i = 0; i < count && i < listeners.entries.size(); ++i) {
            auto& entry = listeners.entries[i];
            if (entry.active) {
                entry.listener(field);
            }
        }
        if (--listeners.notifying == 0 && listeners.hasInactive) {
            listeners.removeInactive();
        }
    }

    // Assigns and notifies only when the value differs from the stored one.
    template <typename T, typename U> bool update(T& stored, U&& value, Field field) {
        if (stored == value) {
            return false;
        }
        stored = std::forward<U>(value);
        notifyChanged(field);
        return true;
    }

    std::size_t listenerCount() const {
        return static_cast<std::size_t>(std::count_if(listeners_->entries.begin(), listeners_->entries.end(),
                                                      [](const auto& e) { return e.active; }));
    }

    bool isOwningThread() const { return std::this_thread::get_id() == thread_; }

  private:
    std::shared_ptr<Listeners> listeners_;
    std::uint64_t nextId_ = 1;
    std::thread::id thread_ = std::this_thread::get_id();
};

} // namespace common
