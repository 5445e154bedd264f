// The search over a small fixture trie: which nodes are offered, with which confidence.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

constexpr auto kCorrections = LatinFuzzySearchType::CorrectionsOnly;
constexpr auto kCompletions = LatinFuzzySearchType::CorrectionsAndCompletions;

// Word scores sum to 19 over 9 words: a word of score s has the frequency (s + 1) / 28.
const char* const kWords =
    "[words]\n"
    "cat\t5\nCat\t1\ncart\t2\ncare\t1\ncable\t0\nca\t3\nat\t2\nxat\t1\ndog\t4\n";

double wordFrequency(int score) { return (score + 1) / 28.0; }

struct Expected {
    std::string text;
    int score;
    double cost;
    double divisor;
};

void expectKept(const std::map<std::string, double>& actual, const std::vector<Expected>& expected) {
    std::map<std::string, double> want;
    for (const Expected& e : expected) want[e.text] = confidenceOf(wordFrequency(e.score), e.cost, e.divisor);
    ASSERT_EQ(actual.size(), want.size());
    for (const auto& [text, confidence] : want) {
        ASSERT_TRUE(actual.count(text)) << text;
        EXPECT_DOUBLE_EQ(actual.at(text), confidence) << text;
    }
}

TEST(FuzzySearchTest, CorrectionsOnlyOffersWholeWordsButNotTheTypedWord) {
    SearchFixture f;
    f.add(kWords);
    // cat itself is left out; Cat differs only in case and stays. care costs exactly the budget.
    // cable and dog are pruned before they end.
    expectKept(f.searchWords("cat", kCorrections), {
                                                       {"Cat", 1, 0.25, 3},
                                                       {"cart", 2, 1, 4},
                                                       {"care", 1, 2, 4},
                                                       {"ca", 3, 1, 3},
                                                       {"at", 2, 1, 3},
                                                       {"xat", 1, 1, 3},
                                                   });
}

TEST(FuzzySearchTest, CompletionsOfferPrefixMatchesWithThePrefixCost) {
    SearchFixture f;
    f.add(kWords);
    // The subtree of ca is enumerated with the cost of ca against ca and divisor 2; Cat passes
    // the prefix test through its opposite-case first grapheme. xat's first grapheme is neither
    // c nor C, so it can only be a whole-word match. The typed word ca itself is offered.
    expectKept(f.searchWords("ca", kCompletions), {
                                                      {"ca", 3, 0, 2},
                                                      {"cat", 5, 0, 2},
                                                      {"cart", 2, 0, 2},
                                                      {"care", 1, 0, 2},
                                                      {"cable", 0, 0, 2},
                                                      {"Cat", 1, 0.25, 2},
                                                      {"at", 2, 2, 2},
                                                      {"xat", 1, 2, 3},
                                                  });
}

TEST(FuzzySearchTest, BudgetEdges) {
    {
        // Nothing at all within a budget of 0: the start node is pruned at once.
        SearchFixture f;
        f.add(kWords);
        f.weights.maxCostSum = 0;
        EXPECT_TRUE(f.searchWords("cat", kCompletions).empty());
        EXPECT_EQ(f.visited, 1u);
    }
    {
        // A NaN budget never matches and never prunes: every node but the root's control-key
        // subtrees is visited.
        SearchFixture f;
        f.add("[words]\nab\t1\nac\t1\n[ngrams]\n1,2\t1\n");
        f.weights.maxCostSum = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE(f.searchWords("a", kCompletions).empty());
        EXPECT_EQ(f.visited, 4u);  // root, a, ab, ac
    }
    {
        // A node whose cost equals the budget is offered, but its children are not visited,
        // although ab would have been a prefix match.
        SearchFixture f;
        f.add("[words]\na\t1\nab\t1\n");
        f.weights.maxCostSum = 1;
        f.weights.costIsEqual = 1;
        f.weights.costInsert = 0;
        const auto kept = f.searchWords("a", kCompletions);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(kept.count("a"));
        EXPECT_EQ(f.visited, 2u);
    }
}

TEST(FuzzySearchTest, ControlKeysAreNeverEntered) {
    SearchFixture f;
    // An n-gram puts a separator child below the; the start token is a child of the root.
    f.add("[words]\nthe\t1\ncat\t1\n[ngrams]\n1,2\t1\n-2,1\t1\n");
    const auto kept = f.searchWords("the", kCompletions);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.count("the"));
    f.results = {};
    EXPECT_TRUE(f.searchWords("\x02", kCompletions).empty());
}

TEST(FuzzySearchTest, OffensiveAndHiddenFilters) {
    struct Case {
        uint32_t flags;
        std::vector<std::string> texts;
    };
    // cap is marked p in dictionary 0 and clear in 1: the merged mark is set. Its subtree is
    // searched whatever the filter does.
    const std::vector<Case> cases = {
        {255, {"caps"}},
        {255 | (1u << 16), {"cap", "caps"}},
        {255 | (1u << 17), {"cah", "caps"}},
        {255 | (3u << 16), {"cah", "cap", "caps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SearchFixture f;
        f.add("[words]\ncap\t1\tp\ncaps\t1\ncah\t1\th\n");
        f.add("[words]\ncap\t1\n");
        std::vector<std::string> texts;
        for (const auto& [text, confidence] : f.searchWords("ca", kCompletions, c.flags)) texts.push_back(text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(FuzzySearchTest, MergedPropertiesAcrossDictionaries) {
    SearchFixture f;
    // Word sums: dictionary 0 has 3 + 0 over 2 words, dictionary 1 has 1 + 0 over 2.
    f.add("[words]\nhello\t3\tp\nx\t0\n");
    f.add("[words]\ny\t1\nhello\t0\th\n[shortcuts]\nhi\thello there\n");
    std::vector<const LatinDictionary*> both = {f.dictionaries[0].get(), f.dictionaries[1].get()};
    const auto [merged, frequency] =
        mergeProperties<WordEntryProperties>(f.root->findOrNull(clusters("hello")), EntryType::word(), both);
    EXPECT_EQ(merged.wordId, 0);
    EXPECT_EQ(merged.absoluteScore, 3);
    EXPECT_TRUE(merged.isPossiblyOffensive);
    EXPECT_TRUE(merged.isHidden);
    EXPECT_DOUBLE_EQ(frequency, (4.0 / 5.0 + 1.0 / 3.0) / 2);

    // A node that one dictionary holds only as a shortcut counts that dictionary with frequency 0.
    f.add("[words]\nz\t1\n[shortcuts]\nx\tex\n");
    std::vector<const LatinDictionary*> zeroAndTwo = {f.dictionaries[0].get(), f.dictionaries[2].get()};
    const auto [xMerged, xFrequency] =
        mergeProperties<WordEntryProperties>(f.root->findOrNull(clusters("x")), EntryType::word(), zeroAndTwo);
    EXPECT_EQ(xMerged.absoluteScore, 0);
    EXPECT_DOUBLE_EQ(xFrequency, (1.0 / 5.0) / 2);

    // A node that no listed dictionary holds: frequency 0.
    const auto [none, noFrequency] =
        mergeProperties<WordEntryProperties>(f.root.get(), EntryType::word(), zeroAndTwo);
    EXPECT_EQ(noFrequency, 0.0);
    EXPECT_FALSE(none.isHidden);
}

TEST(FuzzySearchTest, NgramSearchFromTheSeparatorChild) {
    SearchFixture f;
    // Bigram scores 4, 0, 1 under the, 2 for (start, the): the bigram frequency of score s is
    // (s + 1) / 11. The continuation of id -1 is the control key 0x01, which is never entered.
    f.add("[words]\nthe\t5\ncat\t3\ncar\t1\n[ngrams]\n1,2\t4\n1,3\t0\n1,-1\t1\n-2,1\t2\n");
    TrieNode<>* separator = f.root->findOrNull(clusters("the"))->findChild(ngramSeparator);
    ASSERT_NE(separator, nullptr);
    auto search = [&](const std::string& typed, LatinFuzzySearchType type) {
        f.results = {};
        const RecursiveFuzzySearchParams p = f.params(type);
        RecursiveFuzzySearchState state(p, EntryType::ngram(2), clusters(typed));
        fuzzySearchRecursive<NgramEntryProperties>(separator, p, state, 0);
        return kept(f.results);
    };
    {
        // An empty typed word: every continuation, with cost 0 and divisor 1.
        const auto k = search("", kCompletions);
        ASSERT_EQ(k.size(), 2u);
        EXPECT_DOUBLE_EQ(k.at("cat"), (5.0 / 11 * 0.1 + 1) / 1.1);
        EXPECT_DOUBLE_EQ(k.at("car"), (1.0 / 11 * 0.1 + 1) / 1.1);
    }
    {
        const auto k = search("ca", kCompletions);
        ASSERT_EQ(k.size(), 2u);
        EXPECT_DOUBLE_EQ(k.at("cat"), confidenceOf(5.0 / 11, 0, 2));
    }
    {
        // Corrections only: car is the typed word and left out; cat is one substitution away.
        const auto k = search("car", kCorrections);
        ASSERT_EQ(k.size(), 1u);
        EXPECT_DOUBLE_EQ(k.at("cat"), confidenceOf(5.0 / 11, 1, 3));
    }
}

TEST(FuzzySearchTest, TheBoundKeepsWhatAnUnboundedRunRanksHighest) {
    // Skipping candidates that cannot stay must leave the same list as inserting them all.
    SearchFixture unbounded;
    unbounded.add(kWords);
    unbounded.searchWords("ca", kCompletions, 255);
    std::vector<double> all;
    for (const auto& c : unbounded.results.candidates) all.push_back(c->confidence);
    for (uint32_t limit = 0; limit <= all.size(); ++limit) {
        SCOPED_TRACE(limit);
        SearchFixture f;
        f.add(kWords);
        f.searchWords("ca", kCompletions, limit);
        ASSERT_EQ(f.results.candidates.size(), limit);
        for (uint32_t i = 0; i < limit; ++i) EXPECT_EQ(f.results.candidates[i]->confidence, all[i]);
        if (limit > 0) {
            EXPECT_EQ(f.results.minConfidence, all[limit - 1]);
        }
    }
}

}  // namespace
}  // namespace zyn::nlp::testing

namespace zyn::nlp::testing {
namespace {

// Random dictionaries over a small alphabet, so that typed prefixes match many subtrees with
// and without typos: a bounded search (which leaves out prefix subtrees whose best possible
// confidence cannot stay) keeps exactly the confidences an unbounded run ranks highest.
TEST(FuzzySearchTest, LeavingOutSubtreesKeepsTheSameListOnRandomTries) {
    std::mt19937 random(20261221);
    RandomWords randomWord(random, "abcde");
    for (int trie = 0; trie < 12; ++trie) {
        std::string user = "[words]\n";
        std::string base = "[words]\n";
        std::uniform_int_distribution<int> score(0, 500);
        for (int i = 0; i < 60; ++i) user += randomWord(1, 7) + "\t" + std::to_string(score(random) / 50) + "\n";
        for (int i = 0; i < 60; ++i) base += randomWord(1, 7) + "\t" + std::to_string(score(random)) + "\n";
        for (int query = 0; query < 25; ++query) {
            const std::string typed = randomWord(0, 4);
            const auto type = query % 3 == 0 ? kCorrections : kCompletions;
            SCOPED_TRACE(typed);
            SearchFixture unbounded;
            unbounded.add(user);
            unbounded.add(base);
            unbounded.searchWords(typed, type, 255);
            ASSERT_LT(unbounded.results.candidates.size(), 255u);
            for (uint32_t limit : {1u, 3u, 8u}) {
                SearchFixture f;
                f.add(user);
                f.add(base);
                f.searchWords(typed, type, limit);
                const std::size_t expected = std::min<std::size_t>(limit, unbounded.results.candidates.size());
                ASSERT_EQ(f.results.candidates.size(), expected);
                for (std::size_t i = 0; i < expected; ++i) {
                    EXPECT_EQ(f.results.candidates[i]->confidence, unbounded.results.candidates[i]->confidence);
                }
                EXPECT_LE(f.visited, unbounded.visited);
            }
        }
    }
}

}  // namespace
}  // namespace zyn::nlp::testing
