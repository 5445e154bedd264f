// Requests on words longer than the session's limit of grapheme clusters (pasted text): spell
// still checks them exactly but corrects nothing, suggest returns nothing, and a long previous
// word is left out of the context; words at the limit are searched as usual.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

const std::size_t limit = LatinNlpSession::maxWordClusters;
// Loaded from a file, so it is in the trie although training would skip it.
const std::string longKnown = str::repeat("ab", 50);            // 100 clusters
const std::string atLimit = str::repeat("x", limit - 1) + "y";  // 64 clusters
const std::string acute = "\xCC\x81";

std::vector<std::string> texts(const std::vector<std::unique_ptr<SuggestionCandidate>>& results) {
    std::vector<std::string> out;
    for (const auto& candidate : results) out.push_back(candidate->text);
    return out;
}

class LongWords : public ::testing::Test {
  protected:
    TempDir dir;
    LatinNlpSession session;
    const SuggestionRequestFlags flags{8 | (3 << 8)};

    void SetUp() override {
        const std::string user = dir.write("user.txt", testing::dictionaryHeader + "[words]\nthe\t10\ncat\t5\n" +
                                                           longKnown + "\t3\n" + atLimit + "\t2\n[ngrams]\n1,2\t4\n");
        const std::string base = dir.write("base.txt", testing::dictionaryHeader + "[words]\nthe\t50\ncats\t20\n");
        session.loadConfigFromFile(dir.writeJson("session.json", testing::configJson(user, {base})));
    }

    std::vector<std::string> suggest(const std::string& word, const std::vector<std::string>& previous) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(word, previous, flags, results);
        return texts(results);
    }
};

TEST_F(LongWords, SpellChecksExactlyAndCorrectsNothing) {
    struct Case {
        const char* what;
        std::string word;
        int attributes;
    };
    const std::vector<Case> cases = {
        {"a long word in the dictionary", longKnown, SpellingResult::inTheDictionary},
        {"one cluster more", longKnown + "a", SpellingResult::looksLikeTypo},
        {"a path without a record", longKnown.substr(0, 90), SpellingResult::looksLikeTypo},
        {"one cluster changed", "x" + longKnown.substr(1), SpellingResult::looksLikeTypo},
        {"long in clusters of three bytes", str::repeat("e" + acute, limit + 1), SpellingResult::looksLikeTypo},
        {"ten megabytes", std::string(10 << 20, 'q'), SpellingResult::looksLikeTypo},
    };
    for (const Case& c : cases) {
        const SpellingResult result = session.spell(c.word, {"the"}, flags);
        EXPECT_EQ(result.suggestionAttributes, c.attributes) << c.what;
        EXPECT_TRUE(result.suggestions.empty()) << c.what;
    }
    // At the limit the search runs as usual: one substitution away from the 64-cluster word.
    const SpellingResult nearLimit = session.spell(str::repeat("x", limit - 1) + "z", {}, flags);
    EXPECT_EQ(nearLimit.suggestionAttributes, SpellingResult::looksLikeTypo);
    EXPECT_EQ(nearLimit.suggestions, std::vector<std::string>{atLimit});
}

TEST_F(LongWords, SuggestReturnsNothingForALongWord) {
    // Even a prefix of a known long word, which would otherwise be completed to it.
    EXPECT_TRUE(suggest(longKnown.substr(0, 70), {"the"}).empty());
    EXPECT_TRUE(suggest(std::string(10 << 20, 'c'), {"the"}).empty());
    EXPECT_EQ(suggest(longKnown.substr(0, 60), {}), std::vector<std::string>{longKnown});
}

TEST_F(LongWords, ALongPreviousWordIsLeftOutOfTheContext) {
    const std::vector<std::string> plain = suggest("", {"the"});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front(), "cat");  // the n-gram "the cat"
    EXPECT_EQ(suggest("", {"the", std::string(10 << 20, 'z')}), plain);
    EXPECT_EQ(suggest("", {"the", longKnown}), plain);
}

}  // namespace
}  // namespace zyn::nlp
