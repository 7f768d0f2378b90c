#pragma once

#include <ctime>

// Dates of new OS-9 files. Both honour SOURCE_DATE_EPOCH (a complete decimal number of
// seconds, 0 or more) so that images built by tests and tools are reproducible.

namespace cocodisk {

// SOURCE_DATE_EPOCH when it is set to a valid value, else the current time.
time_t GetSafeTimestamp();

// Writes year - 1900, month (1-12), day, hour, minute into field[0..4]. Local time,
// except that a valid SOURCE_DATE_EPOCH is broken down in UTC in place of `seconds`.
// When the time cannot be broken down the field is left unchanged.
void UnixToOS9Time(time_t seconds, unsigned char* field);

} // namespace cocodisk
