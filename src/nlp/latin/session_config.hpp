// The session's plain configuration and state records and their JSON forms. Both the session
// and the prediction step include this header; it includes neither of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/learning/learning_settings.hpp"
#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/prediction/lookup_weights.hpp"
#include "nlp/ranking/ranking_weights.hpp"

namespace zyn::nlp {

// The two weights of training: a trained entry's score grows by both, and the second is
// recorded as owed by every other entry of its kind.
struct TrainingWeights {
    int32_t usageBonus = 0;
    int32_t usageReductionOthers = 0;
};

struct LatinPredictionWeights {
    LookupWeights lookup;
    TrainingWeights training;
    // Optional key "ranking": when present and enabled, suggestions and corrections are
    // re-ranked by the noisy-channel model (src/nlp/ranking/). Absent: the search's ranking.
    std::optional<RankingWeights> ranking;
};

struct LatinNlpSessionConfig {
    icu::Locale primaryLocale;
    std::vector<icu::Locale> secondaryLocales;
    std::vector<std::string> baseDictionaries;
    std::string userDictionary;
    LatinPredictionWeights predictionWeights;
    KeyProximityChecker keyProximityChecker;
    // Optional key "normalizeApostrophes" (false when absent): spell, suggest and train read a
    // typographic apostrophe (U+2019) in the words they are given as the straight one ('), so
    // that both spellings of a word find and train the same entry.
    bool normalizeApostrophes = false;
    // Optional key "hideHiddenNextWords" (false when absent): next-word predictions (the n-gram
    // searches) leave out words marked hidden, as word suggestions do, unless the request
    // allows hidden words.
    bool hideHiddenNextWords = false;
    // Optional key "learning" (both parts absent when it is): time decay of learned weights and
    // the evidence learned words need before they count as words (learning_settings.hpp).
    LearningSettings learning;
};

struct LatinNlpSessionState {
    // The shared trie; exists from the session's creation on and is never replaced.
    std::shared_ptr<TrieNode<>> root = std::make_shared<TrieNode<>>();
    // Slot i holds the dictionary of id i; slots may be empty.
    std::vector<std::unique_ptr<LatinDictionary>> dictionaries;
};

void to_json(nlohmann::json& j, const TrainingWeights& weights);
void from_json(const nlohmann::json& j, TrainingWeights& weights);
void to_json(nlohmann::json& j, const LatinPredictionWeights& weights);
void from_json(const nlohmann::json& j, LatinPredictionWeights& weights);
void to_json(nlohmann::json& j, const LatinNlpSessionConfig& config);
void from_json(const nlohmann::json& j, LatinNlpSessionConfig& config);

// The keys of a configuration document that the session does not read, as key paths joined
// with dots ("predictionWeights.lookup.maxCostSun" for a misspelt "maxCostSum"), in the byte
// order of the paths. The session ignores such keys; this tells a host or a tool which ones a
// person may have misspelt. A key is known where the configuration's own JSON form, with
// every optional part present, has it at the same place; the keys of
// "keyProximityChecker.mapping" are the keyboard's keys, all of them known. A value that is
// not an object where the configuration expects one is not looked into (reading the
// configuration reports it).
std::vector<std::string> unknownConfigKeys(const nlohmann::json& document);

}  // namespace zyn::nlp

// icu::Locale as its BCP 47 language tag. The ICU status of either conversion is not examined,
// so a tag ICU cannot parse is not reported.
template <>
struct nlohmann::adl_serializer<icu::Locale> {
    static void to_json(nlohmann::json& j, const icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        j = locale.toLanguageTag<std::string>(status);
    }
    static void from_json(const nlohmann::json& j, icu::Locale& locale) {
        UErrorCode status = U_ZERO_ERROR;
        locale = icu::Locale::forLanguageTag(j.get<std::string>(), status);
    }
};
