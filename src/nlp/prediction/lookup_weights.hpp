// The costs and the budget of the fuzzy search, and the two kinds of search.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace zyn::nlp {

// The eleven costs of the weighted edit distance; the JSON key of each is its field name.
// No built-in values: every value comes from the session configuration, used as given
// (zero, negative and non-finite values included).
struct LookupWeights {
    double maxCostSum = 0;  // a cell cost at or below it matches; at or above it stops descent
    double costIsEqual = 0;
    double costIsEqualIgnoringCase = 0;
    double costInsert = 0;
    double costInsertStartOfStr = 0;
    double costDelete = 0;
    double costDeleteStartOfStr = 0;
    double costSubstitute = 0;
    double costSubstituteInProximity = 0;
    double costSubstituteStartOfStr = 0;
    double costTranspose = 0;
};

// Reads the eleven keys (maxCostSum first, then in field order); every key is required and
// must be a JSON number (booleans are rejected).
void to_json(nlohmann::json& j, const LookupWeights& weights);
void from_json(const nlohmann::json& j, LookupWeights& weights);

enum class LatinFuzzySearchType : int32_t {
    // Spell checking: whole-word matches only; the typed word itself is never reported.
    CorrectionsOnly = 1,
    // Suggestions: whole-word matches (the typed word included) and completions.
    CorrectionsAndCompletions = 2,
};

}  // namespace zyn::nlp
