/*
 * Turns moments into whole UTC day numbers, and day numbers into date text and back. The two civil
 * date conversions count in eras of 400 years (146,097 days) whose years start in March, so that a
 * leap day comes last in its year. format clamps a day it cannot write while parse rejects a bad
 * date, and parse reads back whatever format returns.
 */
#include "nlp/dictionary/word_usage.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zyn::nlp::usage_days {

namespace {

// Days from 1970-01-01 to the civil date and back (the proleptic Gregorian calendar), by
// H. Hinnant's algorithms "days_from_civil" and "civil_from_days": plain integer arithmetic
// that holds for any year, where the standard library's calendar types may be missing on the
// platforms the library is built for.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
    // January and February count as the end of the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first: year -1 gives -400 /
    // 400, era -1.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 is year 1969 here: era 4, day 135080 of it, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing: the era's last day, 146096, becomes 145999 and
    // gives year 399, not 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March: day 305 gives 9 (December), day 306 gives 10 (January).
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeap(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysInMonth(int64_t year, unsigned month) {
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : lengths[month - 1];
}

}  // namespace

int32_t dayOf(std::chrono::system_clock::time_point time) {
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Floor division: a moment before the epoch belongs to the day before it.
    int64_t day = seconds / 86400;
    // One second before the epoch divides to 0 with remainder -1, and becomes day -1.
    if (seconds % 86400 < 0) --day;
    return static_cast<int32_t>(std::clamp<int64_t>(day, INT32_MIN, INT32_MAX));
}

std::string format(int32_t day) {
    const int64_t first = daysFromCivil(0, 1, 1);
    const int64_t last = daysFromCivil(9999, 12, 31);
    // The clamp keeps the year at four digits, the only width parse accepts.
    const Civil civil = civilFromDays(std::clamp<int64_t>(day, first, last));
    return fmt::format("{:04}-{:02}-{:02}", civil.year, civil.month, civil.day);
}

std::optional<int32_t> parse(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t length, unsigned& value) {
        value = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return true;
    };
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
    // The month is checked first because daysInMonth indexes its table with it.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    return static_cast<int32_t>(daysFromCivil(year, month, day));
}

}  // namespace zyn::nlp::usage_days
