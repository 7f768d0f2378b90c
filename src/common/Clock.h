#pragma once

#include <chrono>

namespace common {

// Calendar fields of a moment in the local time zone.
struct LocalDateTime {
    int year = 1970; // full year, e.g. 2026
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
    int weekday = 4; // 0 = Sunday .. 6 = Saturday
};

// The engine's source of time, so that tests can step it by hand.
class Clock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual LocalDateTime localDateTime(TimePoint when) const = 0;
    LocalDateTime localNow() const { return localDateTime(now()); }
};

// The real clock: system time, local fields through the C library (honours TZ).
class SystemClock : public Clock {
  public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    LocalDateTime localDateTime(TimePoint when) const override;
};

} // namespace common
