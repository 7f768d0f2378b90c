#pragma once

#include <functional>

// The local date and time that direct edits stamp on new OS-9 descriptors. The system's local
// calendar by default; tests install a fixed clock so the stamped bytes are known.

namespace yarrow {

struct LocalDateTime {
    int year = 1970; // full year, e.g. 2024
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
};

using LocalClock = std::function<LocalDateTime()>;

// The current local date and time from the installed clock.
LocalDateTime localNow();

// Installs `clock` for the lifetime of this object (an empty clock means the system's), and
// puts the previous one back afterwards.
class ScopedLocalClock {
  public:
    explicit ScopedLocalClock(LocalClock clock);
    ~ScopedLocalClock();
    ScopedLocalClock(const ScopedLocalClock&) = delete;
    ScopedLocalClock& operator=(const ScopedLocalClock&) = delete;

  private:
    LocalClock previous_;
};

} // namespace yarrow
