// What training does with the learning keys on (learning_settings.hpp): the gain of a use
// weighed by time (forward decay) and the usage kept for the evidence of learned words.
//
// Forward decay: a use on day t adds bonus * 2^((t - origin) / halfLife) to its entry's score,
// where `origin` is the dictionary's decayOrigin. Every score is then the sum of its uses, each
// decayed by its age, times one factor that all entries of the dictionary share; frequencies
// are ratios of scores, so they are exactly those of uses decayed by their age (halved every
// halfLife days since they were made), and the other entries never need a pass when a day
// passes. When the shared factor grows past 2^rescaleAfterHalfLives, one pass over the
// dictionary divides every score by it and moves the origin to the day of the use, so that
// scores stay far below the range of their integers (and of the trie's score bounds).
#pragma once

#include <cstdint>

#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/word_usage.hpp"
#include "nlp/learning/learning_settings.hpp"

namespace zyn::nlp::learning {

// The shared factor's exponent (in half-lives) past which the scores are scaled back.
inline constexpr double rescaleAfterHalfLives = 6;

// The score gain of a use with `bonus` on `day` in `dictionary`: sets the dictionary's origin
// to `day` when it has none, and scales its scores back first when the factor has grown too
// large. At least 1 for a positive bonus.
int64_t decayedGain(LatinDictionary& dictionary, const DecaySettings& settings, int64_t bonus, int32_t day);

// One more commit of a word on `day`; `chosen` when the user picked it explicitly.
void noteUse(WordUsage& usage, int32_t day, bool chosen);

}  // namespace zyn::nlp::learning
