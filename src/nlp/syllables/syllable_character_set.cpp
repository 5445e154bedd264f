/*
 * Defines the two word-edge sets and maps a set to JSON and back through the same three keys.
 */
#include "nlp/syllables/syllable_character_set.hpp"

namespace zyn::nlp {

const std::vector<SyllableCharacterSet> defaultCharacterSets = {
    {"start-of-word", "SOW", {"#"}},
    {"end-of-word", "EOW", {"#"}},
};

void to_json(nlohmann::json& j, const SyllableCharacterSet& set) {
    j = nlohmann::json{{"name", set.name}, {"shorthand", set.shorthand}, {"values", set.values}};
}

void from_json(const nlohmann::json& j, SyllableCharacterSet& set) {
    // The fields are filled in order, so a throw at "values" leaves name and shorthand already
    // overwritten.
    j.at("name").get_to(set.name);
    j.at("shorthand").get_to(set.shorthand);
    j.at("values").get_to(set.values);
}

}  // namespace zyn::nlp
