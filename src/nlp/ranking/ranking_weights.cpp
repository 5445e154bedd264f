/*
 * Converts the ranking weights to and from JSON through the to_json and from_json hooks of the
 * nlohmann library. One table of keys and member pointers drives both directions for the plain
 * double fields, while the booleans, the counts and the two optional groups are handled by name.
 * Reading passes each key through detail::readKey with a description of the expected value, and a
 * lambda converts, checks and stores it. Range and type checks throw the JSON library's own
 * exceptions.
 */
#include "nlp/ranking/ranking_weights.hpp"

#include <string>

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

namespace {

// The double fields with their JSON keys, in the order they are read and written.
struct DoubleField {
    const char* key;
    // A pointer to member, applied as weights.*(f.field), so one entry serves the const record
    // being written and the mutable one being read.
    double RankingWeights::*field;
};
// A new double weight needs an entry here besides its member in RankingWeights; without one it is
// neither written nor read, and reading leaves its old value in place.
constexpr DoubleField doubleFields[] = {
    {"substituteNeighbour", &RankingWeights::substituteNeighbour},
    {"substituteOther", &RankingWeights::substituteOther},
    {"substituteVowel", &RankingWeights::substituteVowel},
    {"caseLowered", &RankingWeights::caseLowered},
    {"caseRaised", &RankingWeights::caseRaised},
    {"insertDoubled", &RankingWeights::insertDoubled},
    {"insertNeighbour", &RankingWeights::insertNeighbour},
    {"insertOther", &RankingWeights::insertOther},
    {"insertVowel", &RankingWeights::insertVowel},
    {"deleteLetter", &RankingWeights::deleteLetter},
    {"deleteVowel", &RankingWeights::deleteVowel},
    {"deleteDoubled", &RankingWeights::deleteDoubled},
    {"deleteApostrophe", &RankingWeights::deleteApostrophe},
    {"transpose", &RankingWeights::transpose},
    {"completionBase", &RankingWeights::completionBase},
    {"completionPerLetter", &RankingWeights::completionPerLetter},
    {"backoff", &RankingWeights::backoff},
    {"lmWeight", &RankingWeights::lmWeight},
    {"typedWordBonus", &RankingWeights::typedWordBonus},
    {"autoCommitPosterior", &RankingWeights::autoCommitPosterior},
};

// An integer from 0 to 255; anything else throws the JSON library's type or range error.
int32_t readCount(const nlohmann::json& value) {
    // A number parsed with a fraction or exponent is stored as a float, so 4.0 is refused although
    // its value is whole.
    if (!value.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be an integer, but is ") + value.type_name(),
                                                 &value);
    }
    // The range is tested in long long before narrowing: 4294967297 is refused here, where a plain
    // conversion to int32_t would wrap it to 1.
    if (value.get<long long>() < 0 || value.get<long long>() > 255) {
        throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " is out of the range 0 to 255", &value);
    }
    return value.get<int32_t>();
}

// Works as readCount does with a higher ceiling, 1000000000, which still fits int32_t (at most
// 2147483647). Zero passes, because maxExpansions uses it for no limit.
int32_t readLimit(const nlohmann::json& value) {
    if (!value.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be an integer, but is ") + value.type_name(),
                                                 &value);
    }
    if (value.get<long long>() < 0 || value.get<long long>() > 1000000000) {
        throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " is out of the range 0 to 1000000000",
                                                   &value);
    }
    return value.get<int32_t>();
}

}  // namespace

void to_json(nlohmann::json& j, const RankingWeights& weights) {
    // Starting from an empty object drops whatever j held, so an optional key left from earlier
    // use cannot survive when its group is absent.
    j = nlohmann::json::object();
    j["enabled"] = weights.enabled;
    j["candidateFactor"] = weights.candidateFactor;
    j["candidateMinimum"] = weights.candidateMinimum;
    for (const DoubleField& f : doubleFields) j[f.key] = weights.*(f.field);
    // An absent policy leaves its key out instead of writing null, because from_json takes the
    // mere presence of the key as the presence of the group.
    if (weights.commitPolicy) {
        j["commitPolicy"] = nlohmann::json{{"typedWordScore", weights.commitPolicy->typedWordScore},
                                           {"minErrorLogProbability", weights.commitPolicy->minErrorLogProbability},
                                           {"maxEdits", weights.commitPolicy->maxEdits}};
    }
    if (weights.candidateSearch) {
        j["candidateSearch"] = nlohmann::json{{"margin", weights.candidateSearch->margin},
                                              {"maxExpansions", weights.candidateSearch->maxExpansions}};
    }
    if (weights.onlyCompleteNumbersAndSymbols) j["onlyCompleteNumbersAndSymbols"] = true;
}

// Fills the record in place, key by key, like the lookup weights.
// Errors name the key path, as the session configuration's other readers do.
void from_json(const nlohmann::json& j, RankingWeights& weights) {
    // The lambdas store straight into the record, so when a later key throws, the fields read
    // before it have already changed.
    detail::readKey(j, "enabled", "a boolean", [&](const nlohmann::json& v) { weights.enabled = v.get<bool>(); });
    detail::readKey(j, "candidateFactor", "an integer from 0 to 255",
                    [&](const nlohmann::json& v) { weights.candidateFactor = readCount(v); });
    detail::readKey(j, "candidateMinimum", "an integer from 0 to 255",
                    [&](const nlohmann::json& v) { weights.candidateMinimum = readCount(v); });
    for (const DoubleField& f : doubleFields) {
        detail::readKey(j, f.key, "a number",
                        [&](const nlohmann::json& v) { weights.*(f.field) = detail::jsonNumberToDouble(v); });
    }
    // Optional, so that configurations written before it still load.
    weights.commitPolicy.reset();
    // The reset above comes first so that a reused record does not keep its earlier policy when
    // the key is missing.
    if (j.contains("commitPolicy")) {
        detail::readKey(j, "commitPolicy", "an object with typedWordScore, minErrorLogProbability and maxEdits",
                        [&](const nlohmann::json& v) {
                            // The group is built in a local and assigned after its three fields
                            // are read, so an exception in one of them leaves commitPolicy empty,
                            // not half filled.
                            CommitPolicyWeights policy;
                            detail::readKey(v, "typedWordScore", "a number", [&](const nlohmann::json& n) {
                                policy.typedWordScore = detail::jsonNumberToDouble(n);
                            });
                            detail::readKey(v, "minErrorLogProbability", "a number", [&](const nlohmann::json& n) {
                                policy.minErrorLogProbability = detail::jsonNumberToDouble(n);
                            });
                            detail::readKey(v, "maxEdits", "an integer from 0 to 255",
                                            [&](const nlohmann::json& n) { policy.maxEdits = readCount(n); });
                            weights.commitPolicy = policy;
                        });
    }
    weights.candidateSearch.reset();
    if (j.contains("candidateSearch")) {
        detail::readKey(j, "candidateSearch", "an object with margin and maxExpansions", [&](const nlohmann::json& v) {
            CandidateSearchWeights search;
            detail::readKey(v, "margin", "a number at least 0", [&](const nlohmann::json& n) {
                search.margin = detail::jsonNumberToDouble(n);
                // Written as a negated comparison so that a NaN, for which >= is false, is refused
                // together with negative numbers; 0 passes.
                if (!(search.margin >= 0)) {
                    throw nlohmann::json::out_of_range::create(406, "number " + n.dump() + " is below 0", &n);
                }
            });
            detail::readKey(v, "maxExpansions", "an integer from 0 to 1000000000",
                            [&](const nlohmann::json& n) { search.maxExpansions = readLimit(n); });
            weights.candidateSearch = search;
        });
    }
    // Cleared first, so a missing key means false even in a record that held true.
    weights.onlyCompleteNumbersAndSymbols = false;
    if (j.contains("onlyCompleteNumbersAndSymbols")) {
        detail::readKey(j, "onlyCompleteNumbersAndSymbols", "a boolean",
                        [&](const nlohmann::json& v) { weights.onlyCompleteNumbersAndSymbols = v.get<bool>(); });
    }
}

}  // namespace zyn::nlp
