/*
 * Splits a time point into local calendar fields with localtime_r, which fills the caller's own
 * struct.
 */
#include "common/Clock.h"

#include <ctime>

namespace common {

LocalDateTime SystemClock::localDateTime(TimePoint when) const {
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm fields{};
    localtime_r(&seconds, &fields);
    LocalDateTime result;
    // A tm_year of 126 becomes 2026, and a tm_mon of 0 becomes month 1.
    result.year = fields.tm_year + 1900;
    result.month = fields.tm_mon + 1;
    result.day = fields.tm_mday;
    result.hour = fields.tm_hour;
    result.minute = fields.tm_min;
    result.second = fields.tm_sec;
    result.weekday = fields.tm_wday;
    return result;
}

} // namespace common
