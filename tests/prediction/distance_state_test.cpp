// The distance state's recurrence, checked against matrices computed by hand.
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

// Every cost differs from every other, so each cell shows which step produced it.
LookupWeights distinctWeights() {
    LookupWeights w;
    w.maxCostSum = 10;
    w.costIsEqual = 0;
    w.costIsEqualIgnoringCase = 0.25;
    w.costInsert = 1;
    w.costInsertStartOfStr = 1.5;
    w.costDelete = 2;
    w.costDeleteStartOfStr = 2.5;
    w.costSubstitute = 0.7;
    w.costSubstituteInProximity = 0.4;
    w.costSubstituteStartOfStr = 0.9;
    w.costTranspose = 0.3;
    return w;
}

struct Fixture {
    LookupWeights weights = distinctWeights();
    KeyProximityChecker checker;
    RecursiveFuzzySearchParams params;

    Fixture() {
        params.weights = &weights;
        params.proximityChecker = &checker;
    }

    // A state for `typed` after walking `path` from depth 1 on.
    std::unique_ptr<RecursiveFuzzySearchState> walk(const UniString& typed, const UniString& path) const {
        auto state = std::make_unique<RecursiveFuzzySearchState>(params, EntryType::word(), typed);
        for (std::size_t r = 0; r < path.size(); ++r) state->setTokenCharAt(r + 1, path[r]);
        return state;
    }
};

std::vector<std::vector<double>> costs(const RecursiveFuzzySearchState& state, std::size_t rows) {
    std::vector<std::vector<double>> out;
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<double> row;
        for (const auto& cell : state.distances[r]) row.push_back(cell.cost);
        out.push_back(row);
    }
    return out;
}

struct MatrixCase {
    const char* name;
    UniString typed;
    UniString path;
    std::vector<std::vector<double>> expected;  // rows 0..path.size()
};

TEST(DistanceStateTest, MatricesComputedByHand) {
    const std::vector<MatrixCase> cases = {
        // Column 0 only: D[1][0] uses the start variant, D[2][0] is 2 x costInsert (not 1.5 + 1).
        {"empty word", {}, {"a", "b", "c"}, {{0}, {1.5}, {2}, {3}}},
        // Row 0 grows by the insertion costs even though costDelete differs.
        {"row 0 from insertion costs", {"a", "b", "c"}, {}, {{0, 1.5, 2, 3}}},
        {"equal", {"a", "b"}, {"a", "b"}, {{0, 1.5, 2}, {1.5, 0, 2.4}, {2, 1, 0}}},
        // D[1][1] is the start substitution, D[2][2] = D[1][1] + costTranspose.
        {"swapped", {"a", "b"}, {"b", "a"}, {{0, 1.5, 2}, {1.5, 0.9, 1.5}, {2, 1.5, 1.2}}},
        {"upper typed, lower in trie", {"A"}, {"a"}, {{0, 1.5}, {1.5, 0.25}}},
        {"lower typed, upper in trie", {"a"}, {"A"}, {{0, 1.5}, {1.5, 0.25}}},
        // A grapheme without case is its own opposite-case form: rule 1 wins over rule 2.
        {"caseless", {"1"}, {"1"}, {{0, 1.5}, {1.5, 0}}},
        // Below row 1 the plain substitution.
        {"substitution below row 1", {"a", "b"}, {"a", "c"}, {{0, 1.5, 2}, {1.5, 0, 2.4}, {2, 1, 0.7}}},
    };
    Fixture f;
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = f.walk(c.typed, c.path);
        const auto actual = costs(*state, c.path.size() + 1);
        ASSERT_EQ(actual.size(), c.expected.size());
        for (std::size_t r = 0; r < actual.size(); ++r) {
            ASSERT_EQ(actual[r].size(), c.expected[r].size()) << "row " << r;
            for (std::size_t i = 0; i < actual[r].size(); ++i) {
                EXPECT_DOUBLE_EQ(actual[r][i], c.expected[r][i]) << "D[" << r << "][" << i << "]";
            }
        }
    }
}

TEST(DistanceStateTest, DeletionStartVariantIsKeyedOnTrieDepth) {
    Fixture f;
    f.weights.costSubstitute = 10;
    f.weights.costSubstituteStartOfStr = 10;
    const auto s = f.walk({"x", "y", "z"}, {"x", "y"});
    EXPECT_DOUBLE_EQ(s->distances[1][2].cost, 2.5);  // D[1][1] + costDeleteStartOfStr
    EXPECT_DOUBLE_EQ(s->distances[1][3].cost, 4.5);  // D[0][3] + costInsertStartOfStr beats 2.5 + 2.5
    EXPECT_DOUBLE_EQ(s->distances[2][3].cost, 2.0);  // D[2][2] + costDelete
}

TEST(DistanceStateTest, PrefixFlagsFollowTheDiagonalPair) {
    Fixture f;
    {
        const auto s = f.walk({"a", "b"}, {"a", "b"});
        EXPECT_TRUE(s->distances[0][0].isPrefixEqual);
        EXPECT_TRUE(s->distances[0][0].isPrefixEqualIgnoringCase);
        EXPECT_TRUE(s->distances[1][1].isPrefixEqual);
        EXPECT_TRUE(s->distances[2][2].isPrefixEqual);
        EXPECT_TRUE(s->distances[2][2].isPrefixEqualIgnoringCase);
        // Off the diagonal and in column 0 the flags stay false.
        EXPECT_FALSE(s->distances[0][1].isPrefixEqual);
        EXPECT_FALSE(s->distances[1][0].isPrefixEqual);
        EXPECT_FALSE(s->distances[1][0].isPrefixEqualIgnoringCase);
        EXPECT_FALSE(s->distances[2][1].isPrefixEqualIgnoringCase);
    }
    for (const auto& [typed, path] : std::vector<std::pair<UniString, UniString>>{{{"A"}, {"a"}}, {{"a"}, {"A"}}}) {
        const auto s = f.walk(typed, path);
        EXPECT_FALSE(s->distances[1][1].isPrefixEqual);
        EXPECT_TRUE(s->distances[1][1].isPrefixEqualIgnoringCase);
    }
    {
        // Equal ignoring case in the first pair, exactly equal in the second.
        const auto s = f.walk({"A", "b"}, {"a", "b"});
        EXPECT_FALSE(s->distances[2][2].isPrefixEqual);
        EXPECT_TRUE(s->distances[2][2].isPrefixEqualIgnoringCase);
        // A transposition counts as neither.
        const auto t = f.walk({"a", "b"}, {"b", "a"});
        EXPECT_FALSE(t->distances[2][2].isPrefixEqualIgnoringCase);
    }
}

TEST(DistanceStateTest, OppositeCaseForms) {
    Fixture f;
    const RecursiveFuzzySearchState s(f.params, EntryType::word(), {"a", "B", "7", "\xC3\xA9", "-"});
    const std::vector<std::string> expected = {"", "A", "b", "7", "\xC3\x89", "-"};
    EXPECT_EQ(s.cachedWordOppositeCase, expected);
    const std::vector<std::string> cached = {"", "a", "B", "7", "\xC3\xA9", "-"};
    EXPECT_EQ(s.cachedWord, cached);
    ASSERT_EQ(s.word.size(), 5u);
    EXPECT_EQ(s.word[0], "a");
    EXPECT_EQ(s.word.data(), s.cachedWord.data() + 1);
}

TEST(DistanceStateTest, ProximityIsDirectedAndNeedsEnabled) {
    struct Case {
        const char* name;
        bool enabled;
        std::string key;
        std::vector<std::string> neighbours;
        double expected;  // D[1][1] for a typed q against a trie w
    };
    const std::vector<Case> cases = {
        {"trie key lists the typed grapheme", true, "w", {"e", "q"}, 0.4},
        {"only the typed key lists the trie grapheme", true, "q", {"w"}, 0.9},
        {"disabled", false, "w", {"q"}, 0.9},
        {"empty list", true, "w", {}, 0.9},
        {"upper-case trie key not listed", true, "W", {"q"}, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.checker.enabled = c.enabled;
        f.checker.mapping[c.key] = c.neighbours;
        const auto s = f.walk({"q"}, {"w"});
        EXPECT_DOUBLE_EQ(s->distances[1][1].cost, c.expected);
    }
    // Multi-byte graphemes on either side.
    for (const auto& [key, neighbour, typed, path] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"\xC3\xA9", "e", "e", "\xC3\xA9"}, {"e", "\xC3\xA9", "\xC3\xA9", "e"}}) {
        Fixture f;
        f.checker.enabled = true;
        f.checker.mapping[key] = {neighbour};
        EXPECT_DOUBLE_EQ(f.walk({typed}, {path})->distances[1][1].cost, 0.4) << key;
        EXPECT_DOUBLE_EQ(f.walk({path}, {typed})->distances[1][1].cost, 0.9) << key;
    }
    // The neighbour cost has no start variant: below row 1 it is the same.
    Fixture f;
    f.checker.enabled = true;
    f.checker.mapping["w"] = {"q"};
    const auto s = f.walk({"a", "q"}, {"a", "w"});
    EXPECT_DOUBLE_EQ(s->distances[2][2].cost, 0.4);
    // Swapped graphemes that are also neighbours: the transposition rule comes first.
    f.checker.mapping["b"] = {"a"};
    f.checker.mapping["a"] = {"b"};
    const auto t = f.walk({"a", "b"}, {"b", "a"});
    EXPECT_DOUBLE_EQ(t->distances[1][1].cost, 0.4);
    EXPECT_DOUBLE_EQ(t->distances[2][2].cost, 0.4 + 0.3);
}

TEST(DistanceStateTest, ConstructionPreparesThirtyTwoRows) {
    Fixture f;
    const RecursiveFuzzySearchState s(f.params, EntryType::ngram(3), {"a", "b"});
    EXPECT_EQ(s.entryType, EntryType::ngram(3));
    EXPECT_EQ(s.weights, &f.weights);
    EXPECT_EQ(s.proximityChecker, &f.checker);
    ASSERT_EQ(s.distances.size(), 32u);
    ASSERT_EQ(s.cachedToken.size(), 32u);
    for (const auto& row : s.distances) EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(s.cachedToken[0], "");
    // Prepared rows are zero cells.
    EXPECT_EQ(s.distances[5][1].cost, 0.0);
    EXPECT_FALSE(s.distances[5][1].isPrefixEqual);
}

TEST(DistanceStateTest, PathsDeeperThanThirtyOneGrowRowsAndKeepThem) {
    Fixture f;
    UniString path(40, "a");
    auto s = f.walk({"a"}, path);
    ASSERT_EQ(s->distances.size(), 41u);
    ASSERT_EQ(s->cachedToken.size(), 41u);
    EXPECT_EQ(s->cachedToken[40], "a");
    // D[r][0] = r x costInsert, D[1][1] = 0 and then one insertion per further row.
    EXPECT_DOUBLE_EQ(s->distances[40][0].cost, 40.0);
    EXPECT_DOUBLE_EQ(s->distances[40][1].cost, 39.0);
    EXPECT_DOUBLE_EQ(s->distances[31][1].cost, 30.0);
    EXPECT_DOUBLE_EQ(s->distances[32][1].cost, 31.0);
    // Backtracking to a shallow path recomputes rows in place and keeps the deep ones.
    s->setTokenCharAt(1, "b");
    EXPECT_EQ(s->distances.size(), 41u);
    EXPECT_DOUBLE_EQ(s->distances[1][1].cost, 0.9);
    // Row 0 never changes.
    s->setTokenCharAt(0, "z");
    EXPECT_DOUBLE_EQ(s->distances[0][1].cost, 1.5);
    EXPECT_EQ(s->cachedToken[0], "");
}

TEST(DistanceStateTest, CostsAreUsedAsGiven) {
    Fixture f;
    f.weights.costIsEqual = -1;
    f.weights.costSubstitute = std::nan("");
    f.weights.costInsert = 0;
    const auto s = f.walk({"a", "b"}, {"a", "b", "x"});
    EXPECT_DOUBLE_EQ(s->distances[2][2].cost, -2.0);  // -1 per equal step
    EXPECT_DOUBLE_EQ(s->distances[3][0].cost, 0.0);
    // NaN from the diagonal stays: no comparison with it is true.
    EXPECT_TRUE(std::isnan(s->distances[3][1].cost));
}

}  // namespace
}  // namespace zyn::nlp
