/*
 * Turns catalog date texts into milliseconds since 1970 by reading digits at fixed positions. Both
 * entry points leave the first ten characters to dayAt, which checks the date and turns it into a
 * day count. absoluteDate then reads the time, the fraction and the zone in that order, and gives
 * up at the first character that does not fit.
 */
#include "library/LibraryDates.h"

namespace library {

namespace {

// False when fewer than count characters remain or one is no digit; value may then hold a part of
// the number, so callers use it only on success.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must already lie in 1 to 12.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Counting January and February to the year before puts the leap day at the end of the counted
    // year.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year becomes 1969, so era is 4, yearOfEra 369, dayOfYear 306 and dayOfEra
    // 135080; 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

// Reads "yyyy-MM-dd" at the start of the text.
std::optional<std::int64_t> dayAt(std::string_view text) {
    int year = 0, month = 0, day = 0;
    if (!digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day))
        return std::nullopt;
    // The month is tested before daysInMonth is called, which relies on it.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    return daysFromCivil(year, month, day);
}

constexpr std::int64_t millisecondsPerDay = 86'400'000;

} // namespace

std::optional<std::int64_t> calendarDate(std::string_view text) {
    if (text.size() != 10)
        return std::nullopt;
    auto day = dayAt(text);
    if (!day)
        return std::nullopt;
    return *day * millisecondsPerDay;
}

std::optional<std::int64_t> absoluteDate(std::string_view text) {
    // The longest form: 2024-05-01T10:00:00.123456789+01:00 is 35 characters; anything far longer
    // cannot be a date-time.
    if (text.size() < 20 || text.size() > 64)
        return std::nullopt;
    auto day = dayAt(text);
    if (!day || text[10] != 'T')
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second))
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    std::int64_t milliseconds = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t count = 0;
        std::int64_t scale = 100;
        // Digits after the third add nothing, because scale has reached 0: ".5" gives 500 and
        // ".1239" gives 123.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            milliseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
            ++count;
        }
        if (count == 0)
            return std::nullopt;
    }
    std::int64_t offsetMinutes = 0;
    const std::string_view zone = text.substr(at);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if ((zone.size() == 6 || zone.size() == 5) && (zone[0] == '+' || zone[0] == '-')) {
        int zoneHours = 0, zoneMinutes = 0;
        const std::size_t minutesAt = zone.size() == 6 ? 4 : 3;
        if (zone.size() == 6 && zone[3] != ':')
            return std::nullopt;
        if (!digits(zone, 1, 2, zoneHours) || !digits(zone, minutesAt, 2, zoneMinutes) || zoneHours > 23 ||
            zoneMinutes > 59)
            return std::nullopt;
        offsetMinutes = (zoneHours * 60 + zoneMinutes) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // A zone ahead of UTC is subtracted, and the result may be negative: 00:30 at +01:00 gives
    // 1800 - 3600 = -1800, which is 23:30 of the day before.
    const std::int64_t secondsOfDay = hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return *day * millisecondsPerDay + secondsOfDay * 1000 + milliseconds;
}

} // namespace library
