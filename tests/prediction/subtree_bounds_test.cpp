// Score bounds kept per trie node, and searches that leave out subtrees by them: the bounds
// must cover every score below a node (loading, training and replacing a dictionary keep
// them), and a search that leaves subtrees out must keep exactly what a search that leaves
// nothing out keeps, whatever the costs.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

constexpr auto kCorrections = LatinFuzzySearchType::CorrectionsOnly;
constexpr auto kCompletions = LatinFuzzySearchType::CorrectionsAndCompletions;

struct NodeBounds {
    const TrieNode<>* node;
    std::array<uint32_t, 2> bounds;
};

std::vector<NodeBounds> allBounds(TrieNode<>* root) {
    std::vector<NodeBounds> out;
    std::vector<TrieNode<>*> stack{root};
    while (!stack.empty()) {
        TrieNode<>* node = stack.back();
        stack.pop_back();
        out.push_back({node, node->scoreBounds});
        for (const auto& child : node->children) stack.push_back(child.get());
    }
    return out;
}

// Checks that the bounds the library kept cover the exact ones (equal when `exact`), then
// leaves the exact ones in place.
void expectBoundsCover(TrieNode<>* root, bool exact) {
    const std::vector<NodeBounds> kept = allBounds(root);
    recalculateScoreBounds(root);
    for (const NodeBounds& k : kept) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            if (exact) {
                EXPECT_EQ(k.bounds[slot], k.node->scoreBounds[slot]) << "key " << k.node->key << " slot " << slot;
            } else {
                EXPECT_GE(k.bounds[slot], k.node->scoreBounds[slot]) << "key " << k.node->key << " slot " << slot;
            }
        }
    }
}

const TrieNode<>* nodeOf(const std::shared_ptr<TrieNode<>>& root, const std::string& word) {
    return root->findOrNull(clusters(word));
}

TEST(ScoreBoundsTest, CoverTheScoresBelowANodeButNotBelowItsSeparator) {
    SearchFixture f;
    f.add("[words]\nthe\t40\nthere\t7\nthen\t9\n");
    f.add("[words]\nthe\t500\ncat\t3\nto\t80\n[ngrams]\n1,2\t9000\n1,3\t20\n");
    const auto& root = f.root;
    EXPECT_EQ(root->scoreBounds, (std::array<uint32_t, 2>{40, 500}));
    EXPECT_EQ(nodeOf(root, "t")->scoreBounds, (std::array<uint32_t, 2>{40, 500}));
    EXPECT_EQ(nodeOf(root, "th")->scoreBounds, (std::array<uint32_t, 2>{40, 500}));
    EXPECT_EQ(nodeOf(root, "ther")->scoreBounds, (std::array<uint32_t, 2>{7, 0}));
    // The bigram "the cat" (9000) lies below the separator of "the": it raises the
    // separator's bounds, not those of "the" or above.
    const TrieNode<>* separator = nodeOf(root, "the")->findChild(ngramSeparator);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->scoreBounds, (std::array<uint32_t, 2>{0, 9000}));
    EXPECT_EQ(separator->findChild("c")->scoreBounds, (std::array<uint32_t, 2>{0, 9000}));
    EXPECT_EQ(separator->findChild("t")->scoreBounds, (std::array<uint32_t, 2>{0, 20}));
    expectBoundsCover(root.get(), true);
}

TEST(ScoreBoundsTest, ClampedToTheirRange) {
    struct Case {
        int64_t score;
        uint32_t bound;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {4294967294LL, 4294967294u}, {4294967295LL, unknownScoreBound},
                          {9000000000000LL, unknownScoreBound}};
    for (const Case& c : cases) EXPECT_EQ(clampedScoreBound(c.score), c.bound) << c.score;
}

TEST(ScoreBoundsTest, TrainingAndReplacingADictionaryKeepThemCovering) {
    const std::filesystem::path folder =
        std::filesystem::path(ZYN_TEST_BINARY_DIR) / "subtree_bounds_test_files";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder / name) << content;
        return folder / name;
    };
    LatinNlpSession session;
    session.config.predictionWeights.training.usageBonus = 100;
    session.config.predictionWeights.training.usageReductionOthers = 1;
    session.loadDictionary(write("user.zyndic", "[words]\nhello\t3\n"), 0);
    session.loadDictionary(write("base.zyndic", "[words]\nhello\t50\nhelp\t20\n[ngrams]\n1,2\t5\n"), 1);
    expectBoundsCover(session.state.root.get(), true);

    session.train(session.state.dictionaries[0].get(), {"help", "me", "now"}, 3);
    expectBoundsCover(session.state.root.get(), true);
    EXPECT_EQ(nodeOf(session.state.root, "help")->scoreBounds[0], 101u);

    // Replacing the base dictionary moves the new records in through a staging trie.
    session.loadDictionary(write("base2.zyndic", "[words]\nhelium\t70000\nhello\t9\n[ngrams]\n2,1\t44\n"), 1);
    expectBoundsCover(session.state.root.get(), false);
    EXPECT_EQ(nodeOf(session.state.root, "hel")->scoreBounds[1], 70000u);
    std::filesystem::remove_all(folder);
}

TEST(ScoreBoundsTest, RecalculatingCoversScoresWrittenDirectly) {
    SearchFixture f;
    f.add("[words]\ncat\t5\ncar\t4\n");
    f.add("[words]\ncab\t1\ncan\t1\n");
    // A record written straight into the trie, bypassing the library's operations.
    TrieNode<>* cab = f.root->findOrNull(clusters("cab"));
    cab->properties[1].wordProperties()->absoluteScore = 1000;
    f.dictionaries[1]->recalculateAllFrequencyScores();
    recalculateScoreBounds(f.root.get());
    const auto k = f.searchWords("ca", kCompletions, 1);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_TRUE(k.contains("cab"));
}

// Weights to test the bounds with: the unit costs, the bundled English ones (negative
// transposition, proximity), ones whose transposition is so negative that chains of swaps
// can make costs negative, and some with negative or NaN costs elsewhere (no subtree is then
// left out in the fuzzy region).
std::vector<LookupWeights> weightSets() {
    std::vector<LookupWeights> sets;
    sets.push_back(unitWeights());
    LookupWeights english;
    english.maxCostSum = 3;
    english.costIsEqual = 0;
    english.costIsEqualIgnoringCase = 0.35;
    english.costInsert = 0.65;
    english.costInsertStartOfStr = 1.35;
    english.costDelete = 0.8;
    english.costDeleteStartOfStr = 1;
    english.costSubstitute = 1;
    english.costSubstituteInProximity = 1;
    english.costSubstituteStartOfStr = 1.45;
    english.costTranspose = -0.3;
    sets.push_back(english);
    LookupWeights swaps = unitWeights();
    swaps.costIsEqualIgnoringCase = 0.1;
    swaps.costInsert = 0.3;
    swaps.costTranspose = -0.9;
    swaps.maxCostSum = 2.5;
    sets.push_back(swaps);
    LookupWeights mildSwaps = unitWeights();
    mildSwaps.costTranspose = -0.1;
    mildSwaps.costInsert = 0.4;
    sets.push_back(mildSwaps);
    LookupWeights cheapCase = unitWeights();  // m + t < 0 <= insertion + t
    cheapCase.costIsEqualIgnoringCase = 0.25;
    cheapCase.costSubstituteInProximity = 0.7;
    cheapCase.costTranspose = -0.3;
    sets.push_back(cheapCase);
    LookupWeights freeInsertions = unitWeights();
    freeInsertions.costInsert = 0;
    freeInsertions.costInsertStartOfStr = 0;
    sets.push_back(freeInsertions);
    LookupWeights negativeDelete = unitWeights();
    negativeDelete.costDelete = -0.2;
    sets.push_back(negativeDelete);
    LookupWeights nan = unitWeights();
    nan.costSubstitute = std::numeric_limits<double>::quiet_NaN();
    sets.push_back(nan);
    return sets;
}

// Random user and base dictionaries with n-grams over a small alphabet (so that typed words
// match many subtrees, with and without typos, and repeat letters as in "abab", which chains
// swaps): for every weight set, both search types and typed words with and without context,
// a search with a small suggestion limit keeps exactly the first candidates (text and
// confidence) of a search whose limit leaves nothing out, and never visits more nodes.
TEST(SubtreeBoundsTest, LimitedSearchesKeepWhatUnlimitedOnesRankFirst) {
    std::mt19937 random(20261221);
    RandomWords randomWord(random, "abcdA");
    const std::vector<LookupWeights> weights = weightSets();
    for (int trie = 0; trie < 8; ++trie) {
        std::uniform_int_distribution<int> score(0, 5000);
        std::vector<std::string> userWords;
        std::vector<std::string> baseWords;
        for (int i = 0; i < 50; ++i) userWords.push_back(randomWord(1, 6));
        for (int i = 0; i < 120; ++i) baseWords.push_back(randomWord(1, i % 4 == 0 ? 12 : 7));
        std::string user = "[words]\n";
        for (const auto& w : userWords) user += w + "\t" + std::to_string(score(random) / 100) + "\n";
        std::string base = "[words]\n";
        for (const auto& w : baseWords) base += w + "\t" + std::to_string(score(random)) + "\n";
        base += "[ngrams]\n";
        std::uniform_int_distribution<int> id(1, static_cast<int>(baseWords.size()));
        for (int i = 0; i < 300; ++i) {
            base += std::to_string(id(random)) + "," + std::to_string(id(random)) + "\t" +
                    std::to_string(score(random) / 10) + "\n";
        }
        for (int query = 0; query < 18; ++query) {
            std::vector<std::string> words;
            if (query % 2 == 1) words.push_back(baseWords[static_cast<std::size_t>(id(random) - 1)]);
            if (query % 3 == 2) {
                // A dictionary word with two neighbouring graphemes swapped, cut short or not:
                // the paths that transpositions make cheap.
                std::string typed = baseWords[static_cast<std::size_t>(id(random) - 1)];
                if (typed.size() >= 2) {
                    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, typed.size() - 2)(random);
                    std::swap(typed[at], typed[at + 1]);
                }
                typed.resize(std::uniform_int_distribution<std::size_t>(typed.size() / 2, typed.size())(random));
                words.push_back(typed);
            } else {
                words.push_back(randomWord(0, 5));
            }
            for (std::size_t set = 0; set < weights.size(); ++set) {
                for (const auto type : {kCorrections, kCompletions}) {
                    SCOPED_TRACE(::testing::Message() << "trie " << trie << " set " << set << " typed " << words.back()
                                                    << " context " << words.size() - 1);
                    const auto run = [&](uint32_t limit, SearchFixture& f) {
                        f.weights = weights[set];
                        f.add(user);
                        f.add(base);
                        // ngramLimit 2 in the flags' upper bits, the suggestion limit in the lower.
                        const RecursiveFuzzySearchParams p = f.params(type, SuggestionRequestFlags((2u << 8) | limit));
                        std::vector<UniString> request;
                        for (const auto& w : words) request.push_back(clusters(w));
                        predictWordInternal(request, p);
                    };
                    SearchFixture unlimited;
                    run(255, unlimited);
                    ASSERT_LT(unlimited.results.candidates.size(), 255u);
                    for (uint32_t limit : {1u, 3u, 8u}) {
                        SearchFixture f;
                        run(limit, f);
                        const std::size_t expected = std::min<std::size_t>(limit, unlimited.results.candidates.size());
                        ASSERT_EQ(f.results.candidates.size(), expected) << "limit " << limit;
                        for (std::size_t i = 0; i < expected; ++i) {
                            EXPECT_EQ(f.results.candidates[i]->text, unlimited.results.candidates[i]->text);
                            EXPECT_EQ(f.results.candidates[i]->confidence, unlimited.results.candidates[i]->confidence);
                        }
                        EXPECT_LE(f.visited, unlimited.visited);
                    }
                }
            }
        }
    }
}

// Scores set through the public accessors, as a caller of insertNgram is told to set them
// or as code that writes words directly does, without any library call that raises bounds:
// a limited search must still keep exactly the first candidates of an unlimited one, before
// any recalculation and after recalculateAllFrequencyScores (which makes the bounds trusted,
// so that subtrees are left out again).
TEST(SubtreeBoundsTest, ScoresSetThroughPublicAccessorsAreNeverLeftOut) {
    const std::string user = "[words]\nthe\t3\n";
    const std::string base = "[words]\nthe\t900\ncar\t400\ncab\t30\ncan\t20\ncap\t10\ncad\t5\ncakewalk\t1\n"
                             "[ngrams]\n1,2\t50\n1,3\t40\n";
    struct Route {
        const char* name;
        void (*write)(SearchFixture&);
    };
    const Route routes[] = {
        {"insertNgram, then the record's ngramProperties()",
         [](SearchFixture& f) {
             const std::vector<UniString> bigram{clusters("the"), clusters("cat")};
             TrieNode<>* node = algorithms::ngrams::insertNgram(f.root.get(), 0, bigram);
             node->properties[0].ngramProperties()->absoluteScore = 100000;
             f.root->findOrCreate("c")->findOrCreate("a")->findOrCreate("t")->properties[0].wordPropertiesOrCreate();
         }},
        {"findOrCreate, then wordPropertiesOrCreate()",
         [](SearchFixture& f) {
             TrieNode<>* node = f.root.get();
             for (const char* key : {"c", "a", "t"}) node = node->findOrCreate(key);
             node->properties[0].wordPropertiesOrCreate()->absoluteScore = 100000;
         }},
        {"wordProperties() of a loaded word",
         [](SearchFixture& f) {
             f.root->findOrNull(clusters("cad"))->properties[1].wordProperties()->absoluteScore = 100000;
         }},
    };
    for (const Route& route : routes) {
        for (const bool recalculated : {false, true}) {
            for (const bool withContext : {false, true}) {
                SCOPED_TRACE(::testing::Message() << route.name << (recalculated ? ", recalculated" : "")
                                                << (withContext ? ", after \"the\"" : ""));
                const auto run = [&](uint32_t limit, SearchFixture& f) {
                    f.add(user);
                    f.add(base);
                    route.write(f);
                    if (recalculated) {
                        for (const auto& d : f.dictionaries) d->recalculateAllFrequencyScores();
                        EXPECT_TRUE(scoreBoundsTrusted(f.root.get()));
                    }
                    const RecursiveFuzzySearchParams p = f.params(kCompletions, SuggestionRequestFlags((2u << 8) | limit));
                    std::vector<UniString> request;
                    if (withContext) request.push_back(clusters("the"));
                    request.push_back(clusters("ca"));
                    predictWordInternal(request, p);
                };
                SearchFixture unlimited;
                run(255, unlimited);
                ASSERT_GE(unlimited.results.candidates.size(), 3u);
                for (uint32_t limit : {1u, 2u, 3u}) {
                    SearchFixture f;
                    run(limit, f);
                    ASSERT_EQ(f.results.candidates.size(), limit) << "limit " << limit;
                    for (std::size_t i = 0; i < limit; ++i) {
                        EXPECT_EQ(f.results.candidates[i]->text, unlimited.results.candidates[i]->text) << i;
                        EXPECT_EQ(f.results.candidates[i]->confidence, unlimited.results.candidates[i]->confidence);
                    }
                    // Trusted bounds leave subtrees out again.
                    if (recalculated && limit == 1) EXPECT_LT(f.visited, unlimited.visited);
                }
            }
        }
    }
}

// The accessors make a trie's bounds untrusted; the library's own load and training do not.
TEST(ScoreBoundsTest, OnlyDirectScoreAccessMakesBoundsUntrusted) {
    SearchFixture f;
    EXPECT_TRUE(scoreBoundsTrusted(f.root.get()));
    f.add("[words]\nhello\t3\n[ngrams]\n1,1\t4\n");
    EXPECT_TRUE(scoreBoundsTrusted(f.root.get()));
    f.root->findOrNull(clusters("hello"))->properties[0].wordProperties();
    EXPECT_FALSE(scoreBoundsTrusted(f.root.get()));
    recalculateScoreBounds(f.root.get());
    EXPECT_TRUE(scoreBoundsTrusted(f.root.get()));

    LatinNlpSession session;
    session.state.dictionaries.push_back(std::make_unique<LatinDictionary>(0, session.state.root));
    ASSERT_NE(session.state.root, nullptr);
    session.train(session.state.dictionaries[0].get(), {"hello", "there"}, 2);
    EXPECT_TRUE(scoreBoundsTrusted(session.state.root.get()));
    expectBoundsCover(session.state.root.get(), false);
    // Forgetting a word only a base dictionary holds blocks it with a new user record.
    session.state.dictionaries.push_back(loadDictionary(1, session.state.root, "[words]\nhello\t5\nhelp\t2\n"));
    EXPECT_EQ(session.forget("help"), LatinNlpSession::ForgetOutcome::blocked);
    EXPECT_TRUE(scoreBoundsTrusted(session.state.root.get()));
    expectBoundsCover(session.state.root.get(), false);
}

}  // namespace
}  // namespace zyn::nlp::testing
