/*
 * Checks a table of SpellingResult values, built by each constructor and factory listed, against
 * the attribute bits and suggestion list expected of them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

TEST(SpellingResultTest, ConstructorsAndFactories) {
    const std::vector<std::string> words = {"one", "two"};
    struct Case {
        const char* name;
        SpellingResult result;
        int32_t attributes;
        std::vector<std::string> suggestions;
    };
    // The recommended flag adds 4 to the kind of error: a typo goes from 2 to 6, a grammar error
    // from 8 to 12, even when its list is empty.
    const std::vector<Case> cases = {
        {"default", SpellingResult(), 0, {}},
        {"attributes", SpellingResult(5), 5, {}},
        {"attributes and list", SpellingResult(3, words), 3, words},
        {"unspecified", SpellingResult::unspecified(), 0, {}},
        {"validWord", SpellingResult::validWord(), 1, {}},
        {"typo", SpellingResult::typo(words, false), 2, words},
        {"recommended typo", SpellingResult::typo(words, true), 6, words},
        {"grammarError", SpellingResult::grammarError(words, false), 8, words},
        {"recommended grammarError", SpellingResult::grammarError({}, true), 12, {}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT lets the loop go on, so the streamed name tells which row broke.
        EXPECT_EQ(c.result.suggestionAttributes, c.attributes) << c.name;
        EXPECT_EQ(c.result.suggestions, c.suggestions) << c.name;
    }
}

}  // namespace
}  // namespace zyn::nlp
