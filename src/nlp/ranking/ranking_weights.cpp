#include "nlp/ranking/ranking_weights.hpp"

#include <stdexcept>
#include <string>

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

namespace {

// The double fields with their JSON keys, in the order they are read and written.
struct DoubleField {
    const char* key;
    double RankingWeights::*field;
};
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

int32_t readCount(const nlohmann::json& j, const char* key) {
    const nlohmann::json& value = j.at(key);
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 255) {
        throw std::out_of_range(std::string("ranking: ") + key + " must be an integer from 0 to 255");
    }
    return value.get<int32_t>();
}

}  // namespace

void to_json(nlohmann::json& j, const RankingWeights& weights) {
    j = nlohmann::json::object();
    j["enabled"] = weights.enabled;
    j["candidateFactor"] = weights.candidateFactor;
    j["candidateMinimum"] = weights.candidateMinimum;
    for (const DoubleField& f : doubleFields) j[f.key] = weights.*(f.field);
}

// Fills the record in place, key by key, like the lookup weights.
void from_json(const nlohmann::json& j, RankingWeights& weights) {
    weights.enabled = j.at("enabled").get<bool>();
    weights.candidateFactor = readCount(j, "candidateFactor");
    weights.candidateMinimum = readCount(j, "candidateMinimum");
    for (const DoubleField& f : doubleFields) weights.*(f.field) = detail::jsonNumberToDouble(j.at(f.key));
}

}  // namespace zyn::nlp
