// Named character sets that syllable division rules refer to by shorthand.
//
// A set is plain data: token strings name it as <shorthand>, and compiling a token string
// (syllable_division_rule_token.hpp) picks one member of the set for each such reference.
// Members are arbitrary UTF-8 strings, also of several characters (a digraph such as "th"
// is one member). Shorthands are compared byte for byte, case-sensitive.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zyn::nlp {

struct SyllableCharacterSet {
    std::string name;
    std::string shorthand;
    std::vector<std::string> values;
};

// The built-in sets appended after the sets of every matcher configuration that is read:
// "start-of-word" (SOW) and "end-of-word" (EOW), each with the single member "#". The
// matcher frames every word as #word#, so <SOW> and <EOW> anchor a token at the word's
// start or end. Because lookup takes the first set with a shorthand, a configuration may
// hide either of them with a set of its own.
extern const std::vector<SyllableCharacterSet> defaultCharacterSets;

// JSON form: {"name": string, "shorthand": string, "values": [string, ...]}. Every key is
// required; from_json throws the JSON library's errors on a missing key or a wrong type.
void to_json(nlohmann::json& j, const SyllableCharacterSet& set);
void from_json(const nlohmann::json& j, SyllableCharacterSet& set);

}  // namespace zyn::nlp
