#include "nlp/prediction/lookup_weights.hpp"

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

void to_json(nlohmann::json& j, const LookupWeights& weights) {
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
    weights.maxCostSum = detail::jsonNumberToDouble(j.at("maxCostSum"));
    weights.costIsEqual = detail::jsonNumberToDouble(j.at("costIsEqual"));
    weights.costIsEqualIgnoringCase = detail::jsonNumberToDouble(j.at("costIsEqualIgnoringCase"));
    weights.costInsert = detail::jsonNumberToDouble(j.at("costInsert"));
    weights.costInsertStartOfStr = detail::jsonNumberToDouble(j.at("costInsertStartOfStr"));
    weights.costDelete = detail::jsonNumberToDouble(j.at("costDelete"));
    weights.costDeleteStartOfStr = detail::jsonNumberToDouble(j.at("costDeleteStartOfStr"));
    weights.costSubstitute = detail::jsonNumberToDouble(j.at("costSubstitute"));
    weights.costSubstituteInProximity = detail::jsonNumberToDouble(j.at("costSubstituteInProximity"));
    weights.costSubstituteStartOfStr = detail::jsonNumberToDouble(j.at("costSubstituteStartOfStr"));
    weights.costTranspose = detail::jsonNumberToDouble(j.at("costTranspose"));
}

}  // namespace zyn::nlp
