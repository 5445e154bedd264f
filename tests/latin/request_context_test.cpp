// The context of spell and suggestion requests: the last ngramLimit - 1 previous words,
// padded at the front with ngramStartToken, then the typed word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

// Tables of inputs and exact results for LatinNlpSession::buildRequestContext, which is called
// without a session object. Each row compares the whole vector, so it fixes the number of entries,
// their order and the split of a word into grapheme clusters together. The first table covers
// padding and truncation, the second previous words that are too long. S is the padding entry: a
// word whose single cluster is ngramStartToken.
const UniString S = {std::string(ngramStartToken)};

TEST(RequestContext, PaddingAndTruncation) {
    struct Case {
        const char* name;
        std::vector<std::string> previous;
        std::string word;
        // The expected context has max(ngramLimit, 1) entries: limits 0 and 1 both leave the typed
        // word alone.
        int ngramLimit;
        std::vector<UniString> expected;
    };
    const std::vector<std::string> six = {"u", "v", "w", "x", "y", "z"};
    const std::vector<Case> cases = {
        {"limit 0 ignores previous words", {"a", "b"}, "cd", 0, {{"c", "d"}}},
        {"limit 1 ignores previous words", {"a", "b"}, "cd", 1, {{"c", "d"}}},
        {"limit 2 without previous words", {}, "cd", 2, {S, {"c", "d"}}},
        {"limit 2 takes the last word", {"a", "b"}, "cd", 2, {{"b"}, {"c", "d"}}},
        {"limit 3 with one previous word", {"c"}, "w", 3, {S, {"c"}, {"w"}}},
        {"limit 3 with three previous words", {"a", "b", "c"}, "w", 3, {{"b"}, {"c"}, {"w"}}},
        {"limit 4 with six previous words", six, "w", 4, {{"x"}, {"y"}, {"z"}, {"w"}}},
        {"limit 4 without previous words", {}, "", 4, {S, S, S, {}}},
        {"empty previous word stays empty", {"", "b"}, "w", 3, {{}, {"b"}, {"w"}}},
        {"empty typed word", {"ab"}, "", 2, {{"a", "b"}, {}}},
        {"clusters are graphemes", {"e\xCC\x81t\xC3\xA9"}, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2,
         {{"e\xCC\x81", "t", "\xC3\xA9"}, {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}}},
        {"limit 15", {"a"}, "w", 15, [] {
             // 13 padding entries, "a" and "w" make 15, the largest limit that the packed field of
             // SuggestionRequestFlags can carry.
             std::vector<UniString> expected(13, UniString{std::string(ngramStartToken)});
             expected.push_back({"a"});
             expected.push_back({"w"});
             return expected;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LatinNlpSession::buildRequestContext(c.previous, c.word, c.ngramLimit), c.expected) << c.name;
    }
}

// Previous words over the length limit are passed over, as training passes over them: the
// words before them move up, and only then does padding begin.
TEST(RequestContext, PreviousWordsOverTheLengthLimitAreLeftOut) {
    const std::size_t limit = LatinNlpSession::maxWordClusters;
    // ASCII letters are one byte and one cluster each, so these string lengths count clusters
    // directly.
    const std::string atLimit(limit, 'a');
    const std::string over(limit + 1, 'b');
    const std::string huge(1 << 20, 'c');
    const UniString atLimitClusters(limit, "a");
    struct Case {
        const char* name;
        std::vector<std::string> previous;
        int ngramLimit;
        std::vector<UniString> expected;
    };
    // Long words are dropped before the last words are counted off. With limit 3 two previous
    // words are wanted: {"x", huge, "y"} gives "x" and "y", whereas cutting to the last two first
    // would leave "y" and one padding entry.
    const std::vector<Case> cases = {
        {"a word at the limit stays", {atLimit}, 2, {atLimitClusters, {"w"}}},
        {"one over is left out", {over}, 2, {S, {"w"}}},
        {"the words before it move up", {"x", "y", over}, 3, {{"x"}, {"y"}, {"w"}}},
        {"a huge word between two", {"x", huge, "y"}, 3, {{"x"}, {"y"}, {"w"}}},
        {"padding after the left-out words", {huge, over}, 3, {S, S, {"w"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LatinNlpSession::buildRequestContext(c.previous, "w", c.ngramLimit), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zyn::nlp
