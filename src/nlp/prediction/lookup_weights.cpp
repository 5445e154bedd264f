/*
 * Converts the fuzzy search's cost record to and from a JSON object, using the same eleven key
 * names in both directions, so a renamed key must change in both functions. Reading passes each
 * entry through the shared key reader, which adds the key path to errors, and the strict number
 * conversion.
 */
#include "nlp/prediction/lookup_weights.hpp"

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

void to_json(nlohmann::json& j, const LookupWeights& weights) {
    // The braces form an object, not an array, because each element is a pair that starts with a
    // string; whatever `j` held before is replaced. A NaN or infinite cost stays a number in `j`
    // but is dumped as null, which from_json then rejects.
    j = nlohmann::json{
        {"maxCostSum", weights.maxCostSum},
        {"costIsEqual", weights.costIsEqual},
        {"costIsEqualIgnoringCase", weights.costIsEqualIgnoringCase},
        {"costInsert", weights.costInsert},
        {"costInsertStartOfStr", weights.costInsertStartOfStr},
        {"costDelete", weights.costDelete},
        {"costDeleteStartOfStr", weights.costDeleteStartOfStr},
        {"costSubstitute", weights.costSubstitute},
        {"costSubstituteInProximity", weights.costSubstituteInProximity},
        {"costSubstituteStartOfStr", weights.costSubstituteStartOfStr},
        {"costTranspose", weights.costTranspose},
    };
}

// Fills the record in place, key by key: on a failure the fields read before it keep their new
// values.
void from_json(const nlohmann::json& j, LookupWeights& weights) {
    // An integer such as 3 is stored as 3.0, while true is refused instead of becoming 1.0. If `j`
    // is not an object, this first lookup already throws, so the error names /maxCostSum and no
    // field has changed.
    detail::readKey(j, "maxCostSum", "a number", [&](const nlohmann::json& v) { weights.maxCostSum = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costIsEqual", "a number", [&](const nlohmann::json& v) { weights.costIsEqual = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costIsEqualIgnoringCase", "a number", [&](const nlohmann::json& v) { weights.costIsEqualIgnoringCase = detail::jsonNumberToDouble(v); });
    // Without this key the error reads "key 'costInsert' not found at /costInsert (expected a
    // number)"; the 0 defaults of the record never stand in for a missing entry.
    detail::readKey(j, "costInsert", "a number", [&](const nlohmann::json& v) { weights.costInsert = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costInsertStartOfStr", "a number", [&](const nlohmann::json& v) { weights.costInsertStartOfStr = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costDelete", "a number", [&](const nlohmann::json& v) { weights.costDelete = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costDeleteStartOfStr", "a number", [&](const nlohmann::json& v) { weights.costDeleteStartOfStr = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costSubstitute", "a number", [&](const nlohmann::json& v) { weights.costSubstitute = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costSubstituteInProximity", "a number", [&](const nlohmann::json& v) { weights.costSubstituteInProximity = detail::jsonNumberToDouble(v); });
    detail::readKey(j, "costSubstituteStartOfStr", "a number", [&](const nlohmann::json& v) { weights.costSubstituteStartOfStr = detail::jsonNumberToDouble(v); });
    // Keys other than these eleven are never looked up, so a misspelled one shows up only as the
    // missing key it should have been.
    detail::readKey(j, "costTranspose", "a number", [&](const nlohmann::json& v) { weights.costTranspose = detail::jsonNumberToDouble(v); });
}

}  // namespace zyn::nlp
