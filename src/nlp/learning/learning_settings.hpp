// The settings of learning beyond plain usage counts (configuration key "learning", optional):
// weights that fade with the time since a learned entry was used rather than with the amount
// typed since, and the evidence a word known only from training needs before it is trusted as
// a word. Each part is optional; without it training and the requests behave as without the key.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace zyn::nlp {

// Key "decay": training weighs every use of an entry by its age, halving it every
// `halfLifeDays` days, and no longer lowers the other entries of the kind (usageReductionOthers
// is not applied). See LatinDictionary::decayOrigin.
struct DecaySettings {
    // Positive and finite.
    double halfLifeDays = 0;
};

// Key "evidence": a word that the user dictionary alone holds (no base dictionary does) and
// that was learned with these settings on is trusted as a word only once it was committed on
// `trustedDays` different days, or `trustedUses` times, or explicitly chosen, or when no base
// word within one edit of it (case aside) has a frequency of at least `nearWordFrequency`
// among its dictionary's words. Until then spell calls it a typo, and the ranking offers it
// only as a completion below the words close to it, never auto-commits to it and does not
// count it as a known word when it is typed (nlp/learning/word_trust.hpp).
struct EvidenceSettings {
    // Both at least 1.
    int32_t trustedUses = 0;
    int32_t trustedDays = 0;
    // From 0 to 1: a share of its dictionary's word scores ((score + 1) / (sum + count)).
    double nearWordFrequency = 0;
};

struct LearningSettings {
    std::optional<DecaySettings> decay;
    std::optional<EvidenceSettings> evidence;

    // Whether training keeps the usage of the words it learns (either part needs it).
    bool tracksUsage() const { return decay.has_value() || evidence.has_value(); }
};

// Every field of a part is required when the part is present; errors name the key path.
void to_json(nlohmann::json& j, const LearningSettings& settings);
void from_json(const nlohmann::json& j, LearningSettings& settings);

}  // namespace zyn::nlp
