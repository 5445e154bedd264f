// Division of words into syllables by rules read from a JSON file.
//
// The configuration lists character sets and named division rules; each rule is a list of
// token strings (syllable_division_rule_token.hpp), compiled once at load time into plain
// letter sequences with boundary offsets. Dividing a word frames it as #word#, then, rule by
// rule, token by token, value by value, finds the value's text in the framed word and
// records at each byte position whether a boundary falls there. A position once decided is
// never changed: a later occurrence that contradicts an earlier decision is dropped whole.
// Everything is byte for byte: no case folding, no normalisation.
//
// Thread safety: divideWordIntoSyllables only reads `config`, so any number of divisions
// may run at once with one matcher, but none while loadConfigFromFile (or a change of
// `config`) runs.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nlp/syllables/syllable_character_set.hpp"
#include "nlp/syllables/syllable_division_rule_token.hpp"

namespace zyn::nlp {

struct SyllableDivisionRule {
    std::string name;
    std::vector<std::string> tokens;                     // as written in the file
    std::vector<SyllableDivisionRuleToken> parsedTokens;  // one per token string, by parseRawTokens

    // Replaces parsedTokens with the compilation of every token string, in order. An
    // exception from a token (std::runtime_error) leaves the tokens before it in place.
    void parseRawTokens(const std::vector<SyllableCharacterSet>& characterSets);
};

struct SyllableMatcherConfig {
    std::vector<SyllableCharacterSet> characterSets;
    std::vector<SyllableDivisionRule> divisionRules;
};

// A rule: {"name": string, "tokens": [string, ...]}, both required; from_json leaves
// parsedTokens untouched.
void to_json(nlohmann::json& j, const SyllableDivisionRule& rule);
void from_json(const nlohmann::json& j, SyllableDivisionRule& rule);

// The configuration file: {"characterSets": [set, ...], "divisionRules": [rule, ...]}, both
// required, other keys ignored. from_json replaces the sets, then the rules, appends
// defaultCharacterSets after the sets and compiles every rule. to_json writes the current
// content, the built-in sets included as ordinary entries (read again, they appear twice;
// the first of a shorthand wins, so divisions do not change).
void to_json(nlohmann::json& j, const SyllableMatcherConfig& config);
void from_json(const nlohmann::json& j, SyllableMatcherConfig& config);

class SyllableMatcher {
  public:
    SyllableMatcherConfig config;

    // Loads the configuration at `configPath`; throws what loadConfigFromFile throws.
    explicit SyllableMatcher(const std::string& configPath);

    // Reads one JSON value from the file and applies from_json to `config`. A file that
    // cannot be opened reads as empty input. Throws the JSON library's parse error for an
    // unreadable, empty or malformed file, its type and out-of-range errors for wrong or
    // missing keys, and the std::runtime_error of a malformed token string. On an exception
    // `config` keeps what was read before it (the new sets and rules, compiled up to the
    // failing token).
    void loadConfigFromFile(const std::string& path);

    // Replaces `syllables` with the syllables of `word`, byte for byte: concatenated they
    // give the word. A word no value matches is one syllable; an empty word gives one empty
    // syllable; no syllable is empty otherwise. Values with empty text are skipped: they
    // occur everywhere without covering a byte, so they cannot anchor a boundary, and
    // searching on from such an occurrence would not advance. Reports no errors.
    void divideWordIntoSyllables(const std::string& word, std::vector<std::string>& syllables) const;
};

}  // namespace zyn::nlp
