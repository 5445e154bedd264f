// The bounded collector and the conversion of its content into the caller's list.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using Results = TransientSuggestionResults<TrieNode<>>;

void add(Results& results, const std::string& text, double confidence, uint32_t limit) {
    results.insert(TransientSuggestionCandidate{text, confidence, false, true}, SuggestionRequestFlags(limit));
}

std::vector<double> confidences(const Results& results) {
    std::vector<double> out;
    for (const auto& c : results.candidates) out.push_back(c->confidence);
    return out;
}

TEST(SuggestionResultsTest, KeepsTheBestWithinTheBound) {
    Results r;
    EXPECT_EQ(r.minConfidence, 0.0);
    add(r, "a", 0.9, 3);
    add(r, "b", 0.5, 3);
    add(r, "c", 0.7, 3);
    EXPECT_EQ(r.minConfidence, 0.5);
    add(r, "d", 0.8, 3);
    EXPECT_EQ(confidences(r), (std::vector<double>{0.9, 0.8, 0.7}));
    EXPECT_EQ(r.minConfidence, 0.7);
    EXPECT_EQ(r.candidates[1]->text, "d");
    // Below minConfidence while full: does not stay.
    add(r, "e", 0.6, 3);
    EXPECT_EQ(confidences(r), (std::vector<double>{0.9, 0.8, 0.7}));
    // Equal to minConfidence: the smaller text stays, whichever came first.
    add(r, "f", 0.7, 3);
    ASSERT_EQ(r.candidates.size(), 3u);
    EXPECT_EQ(r.candidates[2]->confidence, 0.7);
    EXPECT_EQ(r.candidates[2]->text, "c");
    add(r, "b7", 0.7, 3);
    EXPECT_EQ(r.candidates[2]->text, "b7");
}

TEST(SuggestionResultsTest, TheOrderOfTheOffersDoesNotMatter) {
    // Ties inside the list and at its bound, a merge that creates a tie, and a text offered
    // again below its first confidence: every order of the offers gives the same list.
    std::vector<std::pair<std::string, double>> offers = {
        {"tie-c", 0.5}, {"tie-a", 0.5}, {"top", 0.9}, {"tie-b", 0.5}, {"low", 0.1},
        {"raised", 0.2}, {"raised", 0.5}, {"tie-a", 0.3}, {"mid", 0.7}};
    std::sort(offers.begin(), offers.end());
    std::vector<std::string> first;
    int orders = 0;
    do {
        Results r;
        for (const auto& [text, confidence] : offers) add(r, text, confidence, 4);
        std::vector<std::string> kept;
        for (const auto& c : r.candidates) kept.push_back(c->text + "=" + std::to_string(c->confidence));
        if (first.empty()) {
            first = kept;
            EXPECT_EQ(kept, (std::vector<std::string>{"top=0.900000", "mid=0.700000", "raised=0.500000", "tie-a=0.500000"}));
        }
        ASSERT_EQ(kept, first) << "order " << orders;
        ++orders;
    } while (std::next_permutation(offers.begin(), offers.end()) && orders < 20000);
}

TEST(SuggestionResultsTest, DuplicatesMergeToTheHigherConfidence) {
    for (const auto& [first, second] : std::vector<std::pair<double, double>>{{0.4, 0.6}, {0.6, 0.4}}) {
        Results r;
        add(r, "x", 0.5, 8);
        r.insert(TransientSuggestionCandidate{"same", first, false, true}, SuggestionRequestFlags(8));
        // The merged entry keeps its own flags.
        r.insert(TransientSuggestionCandidate{"same", second, true, false}, SuggestionRequestFlags(8));
        ASSERT_EQ(r.candidates.size(), 2u);
        EXPECT_EQ(r.candidates[0]->text, "same");
        EXPECT_EQ(r.candidates[0]->confidence, 0.6);
        EXPECT_FALSE(r.candidates[0]->isEligibleForAutoCommit);
        EXPECT_TRUE(r.candidates[0]->isEligibleForUserRemoval);
        EXPECT_EQ(r.minConfidence, 0.5);
    }
}

TEST(SuggestionResultsTest, LimitZeroKeepsNothing) {
    Results r;
    add(r, "a", 0.9, 0);
    add(r, "b", 0.1, 0);
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_EQ(r.minConfidence, 0.0);
}

TEST(SuggestionResultsTest, SorterIsStrict) {
    auto a = std::make_unique<TransientSuggestionCandidate>(TransientSuggestionCandidate{"a", 0.5, false, true});
    auto b = std::make_unique<TransientSuggestionCandidate>(TransientSuggestionCandidate{"b", 0.5, false, true});
    auto c = std::make_unique<TransientSuggestionCandidate>(TransientSuggestionCandidate{"c", 0.7, false, true});
    EXPECT_FALSE(Results::suggestions_sorter(a, b));
    EXPECT_TRUE(Results::suggestions_sorter(c, a));
    EXPECT_FALSE(Results::suggestions_sorter(a, c));
}

TEST(SuggestionResultsTest, NonFiniteConfidencesStayBoundedAndSafe) {
    Results r;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 600; ++i) {
        const double values[] = {nan, inf, -inf, 0.5, static_cast<double>(i % 17)};
        add(r, "w" + std::to_string(i), values[i % 5], 255);
        ASSERT_LE(r.candidates.size(), 255u);
    }
    EXPECT_EQ(r.candidates.size(), 255u);
}

std::vector<std::string> written(uint32_t casingMode, const std::string& text) {
    Results r;
    add(r, text, 0.5, 8);
    std::vector<std::unique_ptr<SuggestionCandidate>> out;
    algorithms::other::writeSuggestionResults(r, out, SuggestionRequestFlags((casingMode << 12) | 8u));
    std::vector<std::string> texts;
    for (const auto& c : out) texts.push_back(c->text);
    return texts;
}

TEST(WriteSuggestionResultsTest, CasingModes) {
    for (uint32_t mode = 0; mode < 16; ++mode) {
        SCOPED_TRACE(mode);
        std::string expected = "hello";
        if (mode >= 12) {
            expected = "HELLO";
        } else if (mode % 4 != 0) {
            expected = "Hello";
        }
        EXPECT_EQ(written(mode, "hello"), std::vector<std::string>{expected});
    }
    EXPECT_EQ(written(12, "stra\xC3\x9F" "e"), std::vector<std::string>{"STRASSE"});
    EXPECT_EQ(written(1, "\xC3\xA9t\xC3\xA9"), std::vector<std::string>{"\xC3\x89t\xC3\xA9"});
    EXPECT_EQ(written(4, "hElLo"), std::vector<std::string>{"hElLo"});
}

TEST(WriteSuggestionResultsTest, AppendsInCollectorOrder) {
    Results r;
    add(r, "low", 0.2, 8);
    add(r, "high", 0.9, 8);
    std::vector<std::unique_ptr<SuggestionCandidate>> out;
    out.push_back(std::make_unique<SuggestionCandidate>("first", "", 1.0, true, false));
    out.push_back(std::make_unique<SuggestionCandidate>("second", "", 1.0, true, false));
    algorithms::other::writeSuggestionResults(r, out, SuggestionRequestFlags(8));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]->text, "first");
    EXPECT_EQ(out[1]->text, "second");
    EXPECT_EQ(out[2]->text, "high");
    EXPECT_EQ(out[2]->confidence, 0.9);
    EXPECT_EQ(out[3]->text, "low");
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(out[i]->secondaryText, "");
        EXPECT_FALSE(out[i]->isEligibleForAutoCommit);
        EXPECT_TRUE(out[i]->isEligibleForUserRemoval);
    }
}

}  // namespace
}  // namespace zyn::nlp
