#include "nlp/latin/session_config.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "nlp/prediction/json_number.hpp"

namespace zyn::nlp {

using nlohmann::json;

// Readers name every key with at(), which throws the JSON library's out-of-range error for a
// missing key, and assign each field right after reading it: a failure part-way leaves the
// fields read before it with their new values. Every error names the key path it happened at
// and what the key expects (detail::readKey).

void to_json(json& j, const TrainingWeights& weights) {
    j = json::object();
    j["usageBonus"] = weights.usageBonus;
    j["usageReductionOthers"] = weights.usageReductionOthers;
}

// Any JSON number converts (a fraction is cut toward zero), and so does a boolean (0 or 1); a
// number outside the 32-bit range is an error, not a conversion.
void from_json(const json& j, TrainingWeights& weights) {
    constexpr const char* expected = "a number from -2147483648 to 2147483647";
    detail::readKey(j, "usageBonus", expected, [&](const json& v) { weights.usageBonus = detail::jsonNumberToInt32(v); });
    detail::readKey(j, "usageReductionOthers", expected,
                    [&](const json& v) { weights.usageReductionOthers = detail::jsonNumberToInt32(v); });
}

void to_json(json& j, const LatinPredictionWeights& weights) {
    j = json::object();
    j["lookup"] = weights.lookup;
    j["training"] = weights.training;
    if (weights.ranking) j["ranking"] = *weights.ranking;
}

void from_json(const json& j, LatinPredictionWeights& weights) {
    detail::readKey(j, "lookup", "an object of the eleven lookup costs", [&](const json& v) { v.get_to(weights.lookup); });
    detail::readKey(j, "training", "an object with usageBonus and usageReductionOthers",
                    [&](const json& v) { v.get_to(weights.training); });
    // Optional, so that configurations written before it still load.
    if (j.contains("ranking")) {
        weights.ranking.emplace();
        detail::readKey(j, "ranking", "an object of the ranking parameters (docs/ranking.md)",
                        [&](const json& v) { v.get_to(*weights.ranking); });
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
    // The optional keys are written only when set, so a configuration without them reads back
    // and writes out as before.
    if (config.normalizeApostrophes) j["normalizeApostrophes"] = true;
    if (config.hideHiddenNextWords) j["hideHiddenNextWords"] = true;
    if (config.learning.decay || config.learning.evidence) j["learning"] = config.learning;
}

void from_json(const json& j, LatinNlpSessionConfig& config) {
    detail::readKey(j, "primaryLocale", "a language tag such as \"en-US\"",
                    [&](const json& v) { config.primaryLocale = v.get<icu::Locale>(); });
    detail::readKey(j, "secondaryLocales", "an array of language tags",
                    [&](const json& v) { config.secondaryLocales = v.get<std::vector<icu::Locale>>(); });
    detail::readKey(j, "baseDictionaries", "an array of file paths",
                    [&](const json& v) { config.baseDictionaries = v.get<std::vector<std::string>>(); });
    detail::readKey(j, "userDictionary", "a file path",
                    [&](const json& v) { config.userDictionary = v.get<std::string>(); });
    detail::readKey(j, "predictionWeights", "an object with lookup and training",
                    [&](const json& v) { v.get_to(config.predictionWeights); });
    detail::readKey(j, "keyProximityChecker", "an object with enabled and mapping",
                    [&](const json& v) { v.get_to(config.keyProximityChecker); });
    // Optional keys: absent means off; present, the value must be a JSON boolean.
    const auto readFlag = [&](const char* key, bool& flag) {
        flag = false;
        if (j.contains(key)) detail::readKey(j, key, "true or false", [&](const json& v) { flag = v.get<bool>(); });
    };
    readFlag("normalizeApostrophes", config.normalizeApostrophes);
    readFlag("hideHiddenNextWords", config.hideHiddenNextWords);
    config.learning = LearningSettings{};
    if (j.contains("learning")) {
        detail::readKey(j, "learning", "an object with the optional parts decay and evidence",
                        [&](const json& v) { v.get_to(config.learning); });
    }
}

namespace {

// The configuration's JSON form with every optional key written: the shape of the keys it
// reads. Derived from to_json so that a key added to a reader and its writer is known here
// without a list to keep up to date.
const json& configurationShape() {
    static const json shape = [] {
        LatinNlpSessionConfig full;
        full.predictionWeights.ranking.emplace();
        full.predictionWeights.ranking->commitPolicy.emplace();
        full.predictionWeights.ranking->candidateSearch.emplace();
        full.predictionWeights.ranking->onlyCompleteNumbersAndSymbols = true;
        full.normalizeApostrophes = true;
        full.hideHiddenNextWords = true;
        full.learning.decay.emplace();
        full.learning.evidence.emplace();
        return json(full);
    }();
    return shape;
}

void collectUnknownKeys(const json& document, const json& shape, const std::string& prefix,
                        std::vector<std::string>& unknown) {
    for (const auto& [key, value] : document.items()) {
        const auto known = shape.find(key);
        if (known == shape.end()) {
            unknown.push_back(prefix + key);
        } else if (value.is_object() && known->is_object() && !known->empty()) {
            // An empty object in the shape is a map of free keys (keyProximityChecker.mapping).
            collectUnknownKeys(value, *known, prefix + key + ".", unknown);
        }
    }
}

}  // namespace

std::vector<std::string> unknownConfigKeys(const json& document) {
    std::vector<std::string> unknown;
    if (document.is_object()) collectUnknownKeys(document, configurationShape(), "", unknown);
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

}  // namespace zyn::nlp
