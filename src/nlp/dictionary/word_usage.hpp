// What a dictionary knows of the use of its learned words beyond their scores, for the
// evidence that a learned word is meant (nlp/learning/word_trust.hpp): the day each was last
// committed, how often and on how many different days it was committed, and whether the user
// once chose it explicitly (from the suggestion strip, say). Kept for the words that training
// learned with the session's learning keys on, and for the words lines of a file that carry it
// (docs/dictionary-format.md: the fields after the flags).
//
// Days are whole days since 1970-01-01 in UTC, written in files as YYYY-MM-DD.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zyn::nlp {

struct WordUsage {
    // The day of the last commit.
    int32_t lastDay = 0;
    // Commits in all, and the different days they fell on (counted as the day changes, so a
    // clock set back counts its day anew).
    uint32_t uses = 0;
    uint32_t days = 0;
    // The user picked the word explicitly once: it is meant.
    bool chosen = false;

    bool operator==(const WordUsage&) const = default;
};

namespace usage_days {

// The day of a point in time (floor of the seconds since the epoch over 86,400).
int32_t dayOf(std::chrono::system_clock::time_point time);

// "YYYY-MM-DD" of a day (years 0 to 9999; other days are clamped to that range).
std::string format(int32_t day);

// The day written as exactly "YYYY-MM-DD" with a valid month and day of the month; nothing
// otherwise.
std::optional<int32_t> parse(std::string_view text);

}  // namespace usage_days

}  // namespace zyn::nlp
