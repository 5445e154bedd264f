// The answer of a spell check: attribute bits and suggested words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zyn::nlp {

// The attribute bits carry the values of the Android spell checker's result attributes
// (SuggestionsInfo), so the host can hand them over unchanged.
struct SpellingResult {
    static constexpr int32_t inTheDictionary = 1;
    static constexpr int32_t looksLikeTypo = 2;
    static constexpr int32_t hasRecommendedSuggestions = 4;
    static constexpr int32_t looksLikeGrammarError = 8;

    int32_t suggestionAttributes = 0;
    // Suggested words, best first (UTF-8).
    std::vector<std::string> suggestions;

    SpellingResult() = default;
    SpellingResult(int attributes);  // NOLINT: the host may build a result from its bits
    SpellingResult(int attributes, const std::vector<std::string>& suggestions);

    // Attributes 0, no suggestions.
    static SpellingResult unspecified();
    // Attributes 1 (in the dictionary), no suggestions.
    static SpellingResult validWord();
    // Attributes 2, or 6 when `recommended`; a copy of the suggestions.
    static SpellingResult typo(const std::vector<std::string>& suggestions, bool recommended);
    // Attributes 8, or 12 when `recommended`; a copy of the suggestions.
    static SpellingResult grammarError(const std::vector<std::string>& suggestions, bool recommended);
};

}  // namespace zyn::nlp
