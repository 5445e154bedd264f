// Prediction through the wrapper: word search, shortcuts and n-gram orders into one collector.
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "search_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

constexpr auto kCorrections = LatinFuzzySearchType::CorrectionsOnly;
constexpr auto kCompletions = LatinFuzzySearchType::CorrectionsAndCompletions;

// Words: the 5, cat 3, car 1, dog 2 (sum 11 over 4: frequency (s + 1) / 15).
// Bigrams: (the, cat) 4, (the, car) 0, (the, dog) 1, (start, the) 2 (frequency (s + 1) / 11).
// Trigram: (the, cat, dog) 1 (frequency 1).
const char* const kUser =
    "[words]\nthe\t5\ncat\t3\ncar\t1\ndog\t2\n"
    "[ngrams]\n1,2\t4\n1,3\t0\n1,4\t1\n-2,1\t2\n1,2,4\t1\n";

struct Session {
    LatinNlpSessionConfig config;
    LatinNlpSessionState state;
    Results results;

    explicit Session(const std::vector<const char*>& slots) {
        config.predictionWeights.lookup = unitWeights();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            state.dictionaries.push_back(
                slots[i] == nullptr ? nullptr : loadDictionary(static_cast<signed char>(i), state.root, slots[i]));
        }
    }

    std::map<std::string, double> predict(const std::vector<std::string>& words, uint32_t ngramLimit,
                                          LatinFuzzySearchType type = kCompletions, uint32_t limit = 16) {
        std::vector<UniString> split;
        for (const auto& w : words) split.push_back(clusters(w));
        LatinPredictionWrapper wrapper(config, state);
        wrapper.predictWord(split, SuggestionRequestFlags(limit | (ngramLimit << 8)), type, results);
        return kept(results);
    }
};

double wordConfidence(int score, double cost, double divisor) { return confidenceOf((score + 1) / 15.0, cost, divisor); }

TEST(PredictionTest, OnlyTheTypedWordRunsOrderOneAlone) {
    Session s({kUser});
    const auto k = s.predict({"ca"}, 3);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_DOUBLE_EQ(k.at("cat"), wordConfidence(3, 0, 2));
    EXPECT_DOUBLE_EQ(k.at("car"), wordConfidence(1, 0, 2));
}

TEST(PredictionTest, ContextNgramsRaiseTheirContinuations) {
    Session s({kUser});
    // The context matches ignoring case. cat gets the higher of its word and bigram
    // confidences; car keeps its word confidence, which is higher than its bigram one.
    const auto k = s.predict({"The", "ca"}, 2);
    ASSERT_EQ(k.size(), 2u);
    EXPECT_DOUBLE_EQ(k.at("cat"), confidenceOf(5.0 / 11, 0, 2));
    EXPECT_DOUBLE_EQ(k.at("car"), wordConfidence(1, 0, 2));
    EXPECT_EQ(s.results.candidates[0]->text, "cat");

    // Order 3 through the context (the, cat); order 2 finds no bigram after cat.
    Session t({kUser});
    const auto k3 = t.predict({"the", "cat", "d"}, 3);
    ASSERT_EQ(k3.size(), 1u);
    EXPECT_DOUBLE_EQ(k3.at("dog"), confidenceOf(1.0, 0, 1));
}

TEST(PredictionTest, EmptyTypedWordProposesTheContinuationsOnly) {
    Session s({kUser});
    const auto k = s.predict({"the", ""}, 2);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_DOUBLE_EQ(k.at("cat"), (5.0 / 11 * 0.1 + 1) / 1.1);
    EXPECT_DOUBLE_EQ(k.at("car"), (1.0 / 11 * 0.1 + 1) / 1.1);
    EXPECT_DOUBLE_EQ(k.at("dog"), (2.0 / 11 * 0.1 + 1) / 1.1);
    // With ngramLimit 1 nothing runs at all.
    Session t({kUser});
    EXPECT_TRUE(t.predict({"the", ""}, 1).empty());
}

TEST(PredictionTest, BaseNgramsContinueContextsTheUserDictionaryLacks) {
    // A new user: an empty user dictionary in slot 0 and the n-grams in the base dictionary.
    // The context "the" has no record of slot 0, yet its continuations are proposed.
    Session s({"[words]\n", kUser});
    const auto k = s.predict({"the", ""}, 2);
    ASSERT_EQ(k.size(), 3u);
    EXPECT_DOUBLE_EQ(k.at("cat"), (5.0 / 11 * 0.1 + 1) / 1.1);
    EXPECT_DOUBLE_EQ(k.at("dog"), (2.0 / 11 * 0.1 + 1) / 1.1);
    // A context held only by a dictionary beyond slot 1 proposes nothing.
    Session t({"[words]\n", "[words]\nzzz\t1\n", kUser});
    EXPECT_TRUE(t.predict({"the", ""}, 2).empty());
}

TEST(PredictionTest, ShortcutInSlotOneAndSlotsBeyondOneIgnored) {
    Session s({kUser, "[words]\nbrb\t0\nxyz\t3\n[shortcuts]\nbrb\tbe right back\nBrb\tnever\n", "[words]\nbra\t9\n"});
    const auto k = s.predict({"brb"}, 1, kCompletions, 16);
    // brb itself (slot 1's word) and its expansion; bra of slot 2 is never consulted.
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k.at("be right back"), 1.0);
    EXPECT_TRUE(k.count("brb"));
    EXPECT_EQ(s.results.candidates[0]->text, "be right back");
    EXPECT_FALSE(s.results.candidates[0]->isEligibleForAutoCommit);
    EXPECT_TRUE(s.results.candidates[0]->isEligibleForUserRemoval);

    // The shortcut is an ordinary candidate: with a bound of 1 only it stays, and the
    // correction brr of the same dictionary does not.
    Session t({nullptr, "[words]\nbrr\t5\n[shortcuts]\nbrb\tbe right back\n"});
    const auto one = t.predict({"brb"}, 1, kCorrections, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at("be right back"), 1.0);
}

TEST(PredictionTest, MissingDictionaries) {
    Session none({});
    EXPECT_TRUE(none.predict({"the", "ca"}, 2).empty());
    Session emptySlots({nullptr, nullptr, kUser});
    EXPECT_TRUE(emptySlots.predict({"the", "ca"}, 2).empty());
    Session s({kUser});
    LatinPredictionWrapper wrapper(s.config, s.state);
    wrapper.predictWord({}, SuggestionRequestFlags(16 | (2 << 8)), kCompletions, s.results);
    EXPECT_TRUE(s.results.candidates.empty());
}

// Runs `body` on a thread whose stack is only 256 KiB.
void runOnSmallStack(void (*body)(void*), void* arg) {
    struct Task {
        void (*body)(void*);
        void* arg;
    } task{body, arg};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* t = static_cast<Task*>(p);
                      t->body(t->arg);
                      return nullptr;
                  },
                  &task),
              0);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

TEST(PredictionTest, DeepTriePathsOnASmallStack) {
    // A word of 100,000 graphemes: below the prefix match its whole path is enumerated; with
    // free insertions a corrections search walks it computing every row.
    const std::string deep(100'000, 'a');
    Session s({("[words]\n" + deep + "\t1\nab\t1\n").c_str()});
    struct Run {
        Session* session;
        std::map<std::string, double> completions, corrections;
    } run{&s, {}, {}};
    runOnSmallStack(
        [](void* p) {
            auto* r = static_cast<Run*>(p);
            r->completions = r->session->predict({"aa"}, 1);
            r->session->results = {};
            r->session->config.predictionWeights.lookup.costInsert = 0;
            r->corrections = r->session->predict({"a"}, 1, kCorrections);
        },
        &run);
    ASSERT_EQ(run.completions.size(), 2u);
    ASSERT_TRUE(run.completions.count(deep));
    EXPECT_DOUBLE_EQ(run.completions.at(deep), confidenceOf(0.5, 0, 2));
    EXPECT_DOUBLE_EQ(run.completions.at("ab"), confidenceOf(0.5, 1, 2));
    EXPECT_EQ(run.corrections.size(), 2u);
    EXPECT_TRUE(run.corrections.count(deep));
    EXPECT_TRUE(run.corrections.count("ab"));
}

TEST(PredictionTest, HostileTypedWordsReturnPromptly) {
    // 10,000 clusters of bytes of every kind: ill-formed UTF-8, control characters, NUL.
    UniString typed;
    for (int i = 0; i < 10'000; ++i) {
        const unsigned char b = static_cast<unsigned char>((i * 37) % 256);
        typed.push_back(i % 3 == 0 ? std::string(1, static_cast<char>(b)) : std::string{static_cast<char>(0xC3), static_cast<char>(b)});
    }
    for (const double cost : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0}) {
        SCOPED_TRACE(cost);
        Session s({kUser});
        LookupWeights& w = s.config.predictionWeights.lookup;
        w.costInsert = w.costDelete = w.costSubstitute = w.costTranspose = cost;
        const std::vector<UniString> words = {clusters("the"), typed};
        for (const auto type : {kCorrections, kCompletions}) {
            LatinPredictionWrapper wrapper(s.config, s.state);
            wrapper.predictWord(words, SuggestionRequestFlags(8 | (3 << 8)), type, s.results);
            EXPECT_LE(s.results.candidates.size(), 8u);
        }
    }
}

}  // namespace
}  // namespace zyn::nlp::testing
