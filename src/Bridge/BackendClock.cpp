/*
 * Gives the local time from one shared clock slot, read and swapped under the backend mutex, using
 * the system's time while the slot is empty.
 */
#include "Bridge/BackendClock.h"

#include "Bridge/BackendFrame.h"

#include <QDateTime>

#include <mutex>
#include <utility>

namespace yarrow {

namespace {

LocalClock& installedClock() {
    static LocalClock clock;
    return clock;
}

LocalDateTime systemNow() {
    // Date and time come from a single reading, so midnight cannot fall between them.
    const QDateTime now = QDateTime::currentDateTime(); // local time
    const QDate date = now.date();
    const QTime time = now.time();
    return LocalDateTime{date.year(), date.month(), date.day(), time.hour(), time.minute()};
}

} // namespace

LocalDateTime localNow() {
    std::lock_guard<std::recursive_mutex> lock(backendMutex());
    const LocalClock& clock = installedClock();
    return clock ? clock() : systemNow();
}

ScopedLocalClock::ScopedLocalClock(LocalClock clock) {
    std::lock_guard<std::recursive_mutex> lock(backendMutex());
    previous_ = std::exchange(installedClock(), std::move(clock));
}

// Nested scopes must end in reverse order; otherwise an inner one puts back a clock whose scope is
// over.
ScopedLocalClock::~ScopedLocalClock() {
    std::lock_guard<std::recursive_mutex> lock(backendMutex());
    installedClock() = std::move(previous_);
}

} // namespace yarrow
