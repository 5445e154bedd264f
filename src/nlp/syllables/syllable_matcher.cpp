#include "nlp/syllables/syllable_matcher.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>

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

// The pairs of adjacent bytes that occur in one framed word, as a bit per pair. A text can
// only occur in the word if every pair of adjacent bytes of the text occurs in it, so this
// rules out most values of a rule set in a few bit tests, before any substring search.
class BytePairs {
  public:
    explicit BytePairs(const std::string& text) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const std::size_t pair = index(text[i], text[i + 1]);
            bits_[pair / 64] |= std::uint64_t{1} << (pair % 64);
        }
    }

    bool mayOccur(const std::string& text) const {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const std::size_t pair = index(text[i], text[i + 1]);
            if ((bits_[pair / 64] & (std::uint64_t{1} << (pair % 64))) == 0) {
                return false;
            }
        }
        return true;
    }

  private:
    static std::size_t index(char first, char second) {
        return static_cast<std::size_t>(static_cast<unsigned char>(first)) * 256 +
               static_cast<unsigned char>(second);
    }

    std::array<std::uint64_t, 65536 / 64> bits_{};
};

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
    // The file is copied into memory first and the JSON value extracted from the copy.
    // Extracting straight from the file stream would let a read error (a directory opens
    // like a file, then fails to read) escape as std::ios_base::failure from inside the JSON
    // reader; copying turns any read failure into the end of the input, so an unreadable
    // file, like one that cannot be opened, reads as (possibly empty) input and gets the
    // JSON library's parse error. Text after the value is still not examined.
    std::ifstream file(path, std::ios::binary);
    std::stringstream stream;
    if (file.is_open()) {
        stream << file.rdbuf();
    }
    nlohmann::json value;
    stream >> value;
    from_json(value, config);
}

void SyllableMatcher::divideWordIntoSyllables(const std::string& word, std::vector<std::string>& syllables) const {
    syllables.clear();
    const std::string framed = fmt::format("{}{}{}", "#", word, "#");
    const std::size_t n = framed.size();
    std::vector<std::int32_t> marks(n + 1, kUndecided);
    const BytePairs pairs(framed);

    for (const SyllableDivisionRule& rule : config.divisionRules) {
        for (const SyllableDivisionRuleToken& token : rule.parsedTokens) {
            for (const SyllableDivisionRuleTokenValue& value : token.values) {
                const std::size_t length = value.text.size();
                if (length == 0 || length > n || !pairs.mayOccur(value.text)) {
                    continue;  // empty text: see the header; the others cannot occur in the word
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
