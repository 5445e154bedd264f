/*
 * Builds spell check answers: each named factory picks the attribute bits and hands them to a
 * constructor, which stores them unchecked beside a copy of any suggestions.
 */
#include "nlp/latin/spelling_result.hpp"

namespace zyn::nlp {

SpellingResult::SpellingResult(int attributes) : suggestionAttributes(attributes) {}

SpellingResult::SpellingResult(int attributes, const std::vector<std::string>& suggestions)
    : suggestionAttributes(attributes), suggestions(suggestions) {}

SpellingResult SpellingResult::unspecified() { return SpellingResult(); }

SpellingResult SpellingResult::validWord() { return SpellingResult(inTheDictionary); }

SpellingResult SpellingResult::typo(const std::vector<std::string>& suggestions, bool recommended) {
    // The flag follows `recommended` alone, not the list: an empty list with true still gives 2 |
    // 4 = 6.
    return SpellingResult(looksLikeTypo | (recommended ? hasRecommendedSuggestions : 0), suggestions);
}

SpellingResult SpellingResult::grammarError(const std::vector<std::string>& suggestions, bool recommended) {
    return SpellingResult(looksLikeGrammarError | (recommended ? hasRecommendedSuggestions : 0), suggestions);
}

}  // namespace zyn::nlp
