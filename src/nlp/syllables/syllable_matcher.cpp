#include "nlp/syllables/syllable_matcher.hpp"

#include <cstdint>
#include <fstream>

#include <fmt/format.h>

namespace zyn::nlp {

namespace {

constexpr std::int32_t kUndecided = 0;
constexpr std::int32_t kBoundary = 1;
constexpr std::int32_t kNoBoundary = 2;

// True when the occurrence of `value` at `s` contradicts a decision in `marks`: a boundary
// where a no-boundary mark stands, or a no-boundary (a position strictly inside the text
// that is not a division) where a boundary mark stands. `divisions` is ascending, so one
// forward pass over it serves every position.
bool conflicts(const std::vector<std::int32_t>& marks, std::size_t s, const SyllableDivisionRuleTokenValue& value) {
    const std::size_t length = value.text.size();
    const std::vector<std::size_t>& divisions = value.divisions;
    std::size_t next = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        while (next < divisions.size() && divisions[next] < i) {
            ++next;
        }
        const bool isDivision = next < divisions.size() && divisions[next] == i;
        const std::int32_t mark = marks[s + i];
        if (mark == kNoBoundary && isDivision) {
            return true;
        }
        if (mark == kBoundary && i > 0 && i < length && !isDivision) {
            return true;
        }
    }
    return false;
}

// Records the decisions of the occurrence of `value` at `s`. The two end positions are only
// written when they are divisions: the text says nothing about its outside.
void writeDecisions(std::vector<std::int32_t>& marks, std::size_t s, const SyllableDivisionRuleTokenValue& value) {
    const std::size_t length = value.text.size();
    const std::vector<std::size_t>& divisions = value.divisions;
    std::size_t next = 0;
    for (std::size_t j = 0; j <= length; ++j) {
        while (next < divisions.size() && divisions[next] < j) {
            ++next;
        }
        if (next < divisions.size() && divisions[next] == j) {
            marks[s + j] = kBoundary;
        } else if (j > 0 && j < length) {
            marks[s + j] = kNoBoundary;
        }
    }
}

}  // namespace

void SyllableDivisionRule::parseRawTokens(const std::vector<SyllableCharacterSet>& characterSets) {
    parsedTokens.clear();
    parsedTokens.reserve(tokens.size());
    for (const std::string& token : tokens) {
        parsedTokens.emplace_back(token, characterSets);
    }
}

void to_json(nlohmann::json& j, const SyllableDivisionRule& rule) {
    j = nlohmann::json{{"name", rule.name}, {"tokens", rule.tokens}};
}

void from_json(const nlohmann::json& j, SyllableDivisionRule& rule) {
    j.at("name").get_to(rule.name);
    j.at("tokens").get_to(rule.tokens);
}

void to_json(nlohmann::json& j, const SyllableMatcherConfig& config) {
    j = nlohmann::json{{"characterSets", config.characterSets}, {"divisionRules", config.divisionRules}};
}

void from_json(const nlohmann::json& j, SyllableMatcherConfig& config) {
    j.at("characterSets").get_to(config.characterSets);
    j.at("divisionRules").get_to(config.divisionRules);
    config.characterSets.insert(config.characterSets.end(), defaultCharacterSets.begin(), defaultCharacterSets.end());
    for (SyllableDivisionRule& rule : config.divisionRules) {
        rule.parseRawTokens(config.characterSets);
    }
}

SyllableMatcher::SyllableMatcher(const std::string& configPath) {
    loadConfigFromFile(configPath);
}

void SyllableMatcher::loadConfigFromFile(const std::string& path) {
    std::ifstream stream(path);
    nlohmann::json value;
    stream >> value;
    from_json(value, config);
}

void SyllableMatcher::divideWordIntoSyllables(const std::string& word, std::vector<std::string>& syllables) const {
    syllables.clear();
    const std::string framed = fmt::format("{}{}{}", "#", word, "#");
    const std::size_t n = framed.size();
    std::vector<std::int32_t> marks(n + 1, kUndecided);

    for (const SyllableDivisionRule& rule : config.divisionRules) {
        for (const SyllableDivisionRuleToken& token : rule.parsedTokens) {
            for (const SyllableDivisionRuleTokenValue& value : token.values) {
                const std::size_t length = value.text.size();
                if (length == 0 || length > n) {
                    continue;  // empty text: see the header; longer than the word: no occurrence
                }
                std::size_t s = framed.find(value.text, 0);
                while (s != std::string::npos) {
                    if (!conflicts(marks, s, value)) {
                        writeDecisions(marks, s, value);
                    }
                    s = framed.find(value.text, s + length);
                }
            }
        }
    }

    std::string syllable;
    if (!word.empty()) {
        syllable.push_back(word[0]);
    }
    for (std::size_t k = 1; k < word.size(); ++k) {
        if (marks[k + 1] == kBoundary) {
            syllables.push_back(std::move(syllable));
            syllable.clear();
        }
        syllable.push_back(word[k]);
    }
    syllables.push_back(std::move(syllable));
}

}  // namespace zyn::nlp
