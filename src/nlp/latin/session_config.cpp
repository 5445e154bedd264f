#include "nlp/latin/session_config.hpp"

#include <cstdint>

namespace zyn::nlp {

using nlohmann::json;

// Readers name every key with at(), which throws the JSON library's out-of-range error for a
// missing key, and assign each field right after reading it: a failure part-way leaves the
// fields read before it with their new values.

void to_json(json& j, const TrainingWeights& weights) {
    j = json::object();
    j["usageBonus"] = weights.usageBonus;
    j["usageReductionOthers"] = weights.usageReductionOthers;
}

// Any JSON number converts (a fraction is cut toward zero), and so does a boolean (0 or 1):
// whatever the JSON library's conversion to a 32-bit integer accepts.
void from_json(const json& j, TrainingWeights& weights) {
    weights.usageBonus = j.at("usageBonus").get<int32_t>();
    weights.usageReductionOthers = j.at("usageReductionOthers").get<int32_t>();
}

void to_json(json& j, const LatinPredictionWeights& weights) {
    j = json::object();
    j["lookup"] = weights.lookup;
    j["training"] = weights.training;
    if (weights.ranking) j["ranking"] = *weights.ranking;
}

void from_json(const json& j, LatinPredictionWeights& weights) {
    j.at("lookup").get_to(weights.lookup);
    j.at("training").get_to(weights.training);
    // Optional, so that configurations written before it still load.
    if (j.contains("ranking")) {
        weights.ranking.emplace();
        j.at("ranking").get_to(*weights.ranking);
    } else {
        weights.ranking.reset();
    }
}

void to_json(json& j, const LatinNlpSessionConfig& config) {
    j = json::object();
    j["primaryLocale"] = config.primaryLocale;
    j["secondaryLocales"] = config.secondaryLocales;
    j["baseDictionaries"] = config.baseDictionaries;
    j["userDictionary"] = config.userDictionary;
    j["predictionWeights"] = config.predictionWeights;
    j["keyProximityChecker"] = config.keyProximityChecker;
}

void from_json(const json& j, LatinNlpSessionConfig& config) {
    config.primaryLocale = j.at("primaryLocale").get<icu::Locale>();
    config.secondaryLocales = j.at("secondaryLocales").get<std::vector<icu::Locale>>();
    config.baseDictionaries = j.at("baseDictionaries").get<std::vector<std::string>>();
    config.userDictionary = j.at("userDictionary").get<std::string>();
    j.at("predictionWeights").get_to(config.predictionWeights);
    j.at("keyProximityChecker").get_to(config.keyProximityChecker);
}

}  // namespace zyn::nlp
