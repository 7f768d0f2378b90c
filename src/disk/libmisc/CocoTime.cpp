/*
 * Supplies the current time and packs times into five-byte OS-9 date fields. A usable
 * SOURCE_DATE_EPOCH overrides both the clock and the time passed in, and is then broken down in
 * UTC instead of local time.
 */
#include "disk/include/cocotime.h"

#include <cstdlib>
#include <limits>
#include <optional>

namespace cocodisk {

namespace {

// SOURCE_DATE_EPOCH when it is a complete decimal number of 0 or more that fits time_t.
std::optional<time_t> sourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        const unsigned digit = unsigned(*p - '0');
        // Checked before the multiplication, so a number too large for time_t counts as unset
        // rather than wrapping.
        if (value > (static_cast<unsigned long long>(std::numeric_limits<time_t>::max()) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<time_t>(value);
}

} // namespace

time_t GetSafeTimestamp() {
    if (auto epoch = sourceDateEpoch())
        return *epoch;
    return std::time(nullptr);
}

void UnixToOS9Time(time_t seconds, unsigned char* field) {
    struct tm fields {};
    bool ok;
    if (auto epoch = sourceDateEpoch())
        ok = gmtime_r(&*epoch, &fields) != nullptr;
    else
        ok = localtime_r(&seconds, &fields) != nullptr;
    // On failure the field keeps what the caller had in it.
    if (!ok)
        return;
    // tm_year counts from 1900, so 2024 is stored as 124; tm_mon counts from 0 and needs the added
    // 1.
    field[0] = static_cast<unsigned char>(fields.tm_year);
    field[1] = static_cast<unsigned char>(fields.tm_mon + 1);
    field[2] = static_cast<unsigned char>(fields.tm_mday);
    field[3] = static_cast<unsigned char>(fields.tm_hour);
    field[4] = static_cast<unsigned char>(fields.tm_min);
}

} // namespace cocodisk
