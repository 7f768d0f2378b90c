/*
 * Holds the process-wide preferences store; the mutex guards only the pointer, not calls on the
 * store.
 */
#include "common/UserDefaultsStore.h"

#include <mutex>

#include "common/InMemoryUserDefaults.h"

namespace common {

namespace {

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserDefaultsStore>& standardSlot() {
    // Created on first use, so standard() works before any setStandard().
    static std::shared_ptr<UserDefaultsStore> slot = std::make_shared<InMemoryUserDefaults>();
    return slot;
}

} // namespace

std::shared_ptr<UserDefaultsStore> UserDefaultsStore::standard() {
    std::lock_guard lock(standardMutex());
    return standardSlot();
}

void UserDefaultsStore::setStandard(std::shared_ptr<UserDefaultsStore> store) {
    std::lock_guard lock(standardMutex());
    // Null installs a new in-memory store, so standard() never returns null.
    standardSlot() = store ? std::move(store) : std::make_shared<InMemoryUserDefaults>();
}

} // namespace common
