// Frequency tables: sums and counts per entry type, the smoothed frequency, and the
// recalculations that apply pending reductions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// Loads small dictionaries from text and compares their scoreSums and entryCounts maps, keyed by
// entry type, with expected tables. Tests that need reductions put them into pendingReductions by
// hand, run a recalculation and then read the changed scores back from the trie. The last test
// builds its expected tables by walking forEachEntry, which has to happen before the
// recalculation, because that changes the scores and empties the pending reductions.
const EntryType wordType = EntryType::word();
const EntryType shortcutType = EntryType::shortcut();
const EntryType bigramType = EntryType::ngram(2);
const EntryType trigramType = EntryType::ngram(3);

using Table = std::map<EntryType, int64_t>;

TEST(FrequencyTest, LoadFillsTablesAndFrequencies) {
    auto dictionary = loaded("[words]\na\t3\nb\t1\n");
    EXPECT_EQ(dictionary->scoreSums, (Table{{wordType, 4}}));
    EXPECT_EQ(dictionary->entryCounts, (Table{{wordType, 2}}));
    // The third argument is added to the score and, once per entry of the type, to the sum. With
    // sum 4 and two entries this gives (3 + 1) / (4 + 1 * 2) = 4/6, and with 0 it is the plain
    // share 3/4.
    EXPECT_DOUBLE_EQ(dictionary->calculateFrequency(wordType, 3, 1), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(dictionary->calculateFrequency(wordType, 1, 1), 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(dictionary->calculateFrequency(wordType, 3, 0), 3.0 / 4.0);
    EXPECT_EQ(dictionary->scoreSums.count(bigramType), 0u) << "calculateFrequency inserts nothing";
}

TEST(FrequencyTest, EveryKindAndLevelHasItsOwnTable) {
    // N-gram lines name words by their position in the words section, counted from 1, so 1,2 is
    // (a, b). The two pairs add up to 4 + 6 = 10, while 1,2,1 goes to the trigram table alone.
    // Shortcut lines carry no score, yet three of them sum to 3.
    auto dictionary = loaded(
        "[words]\na\t3\nb\t1\n[ngrams]\n1,2\t4\n2,1\t6\n1,2,1\t5\n[shortcuts]\nx\tone\ny\ttwo\nz\tthree\n");
    EXPECT_EQ(dictionary->scoreSums, (Table{{shortcutType, 3}, {wordType, 4}, {bigramType, 10}, {trigramType, 5}}));
    EXPECT_EQ(dictionary->entryCounts, (Table{{shortcutType, 3}, {wordType, 2}, {bigramType, 2}, {trigramType, 1}}));
    EXPECT_DOUBLE_EQ(dictionary->calculateFrequency(bigramType, 4, 1), 5.0 / 12.0);
}

TEST(FrequencyTest, SharedTrieGivesEachDictionaryItsOwnTables) {
    auto root = std::make_shared<Node>();
    LatinDictionary user(0, root);
    LatinDictionary base(1, root);
    // Both dictionaries hold "a" at the same node, where records are kept apart by dictionary id.
    // Loading the second one must leave the first one's sum at 10 + 20 = 30.
    loadText(base, "[words]\na\t10\nb\t20\n");
    loadText(user, "[words]\na\t1\n");
    EXPECT_EQ(base.scoreSums, (Table{{wordType, 30}}));
    EXPECT_EQ(base.entryCounts, (Table{{wordType, 2}}));
    EXPECT_EQ(user.scoreSums, (Table{{wordType, 1}}));
    EXPECT_EQ(user.entryCounts, (Table{{wordType, 1}}));
}

TEST(FrequencyTest, RecalculationAppliesPendingReductionsAndKeepsZeroScores) {
    auto dictionary = loaded("[words]\na\t5\nb\t1\n[ngrams]\n1,2\t4\n[shortcuts]\ns\tt\n");
    // Each reduction is subtracted from every score of its type and the result stops at 0: a is 5
    // - 2 = 3, b would be 1 - 2 and becomes 0, the pair is 4 - 1 = 3, and the shortcut ends at 0.
    dictionary->pendingReductions = {{wordType, 2}, {bigramType, 1}, {shortcutType, 7}};
    dictionary->recalculateAllFrequencyScores();
    EXPECT_EQ(wordOf(*dictionary, "a")->absoluteScore, 3);
    EXPECT_EQ(wordOf(*dictionary, "b")->absoluteScore, 0);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"a", "b"}))->absoluteScore, 3);
    EXPECT_EQ(recordOf(*dictionary, "s")->shortcut->absoluteScore, 0);
    EXPECT_EQ(dictionary->scoreSums, (Table{{shortcutType, 0}, {wordType, 3}, {bigramType, 3}}));
    // An entry reduced to 0 still exists and still counts, so the shortcut type keeps a count of 1
    // beside a sum of 0.
    EXPECT_EQ(dictionary->entryCounts, (Table{{shortcutType, 1}, {wordType, 2}, {bigramType, 1}}));
    // The full recalculation uses the reductions up. If they stayed, the next run would subtract
    // them a second time.
    EXPECT_TRUE(dictionary->pendingReductions.empty());
}

TEST(FrequencyTest, TypesWithoutEntriesDisappearAndReadAsZero) {
    auto dictionary = loaded("[words]\na\t5\n");
    // These values have no trigram in the trie behind them. The full recalculation rebuilds both
    // tables from the entries, so the keys must go entirely instead of staying at 0.
    dictionary->scoreSums[trigramType] = 40;
    dictionary->entryCounts[trigramType] = 4;
    dictionary->recalculateAllFrequencyScores();
    EXPECT_EQ(dictionary->scoreSums.count(trigramType), 0u);
    EXPECT_EQ(dictionary->entryCounts.count(trigramType), 0u);
    // A type never held: (0 + 1) / 0 is infinite, (-1 + 1) / 0 is not a number.
    EXPECT_EQ(dictionary->calculateFrequency(trigramType, 0, 1), std::numeric_limits<double>::infinity());
    // Not-a-number is unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(dictionary->calculateFrequency(trigramType, -1, 1)));
}

TEST(FrequencyTest, NgramPropertiesOnAWordNodeAndEmptyRecordsAreNotCounted) {
    // The ids 2,2,2 store (x, x, x), which also needs a node for (x, x). That inner record has no
    // score of its own, so no bigram key may appear in the tables.
    auto dictionary = loaded("[words]\nsolo\t2\nx\t1\n[ngrams]\n2,2,2\t4\n");
    // N-gram properties on a word's own node (files cannot hold them; a caller can) and the
    // empty record of (x, x) are not counted.
    recordOf(*dictionary, "solo")->ngramPropertiesOrCreate()->absoluteScore = 9;
    dictionary->recalculateAllFrequencyScores();
    EXPECT_EQ(dictionary->scoreSums, (Table{{wordType, 3}, {trigramType, 4}}));
    EXPECT_EQ(dictionary->entryCounts, (Table{{wordType, 2}, {trigramType, 1}}));
    // A pending bigram reduction would show up as 9 - 5 = 4 if the stray properties were taken for
    // a pair.
    dictionary->pendingReductions[bigramType] = 5;
    dictionary->recalculateAllFrequencyScores();
    EXPECT_EQ(recordOf(*dictionary, "solo")->ngram->absoluteScore, 9) << "not reduced either";
}

TEST(FrequencyTest, RecalculatingOneTypeLeavesTheOthers) {
    auto dictionary = loaded("[words]\na\t5\nb\t1\n[ngrams]\n1,2\t4\n2,1,2\t6\n");
    // All three types have a reduction waiting, so a call that reached beyond its own type would
    // change a score checked below. Here 2,1,2 is (b, a, b).
    dictionary->pendingReductions = {{wordType, 2}, {bigramType, 3}, {trigramType, 1}};

    dictionary->recalculateFrequencyScores(trigramType);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"b", "a", "b"}))->absoluteScore, 5);
    EXPECT_EQ(wordOf(*dictionary, "a")->absoluteScore, 5);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"a", "b"}))->absoluteScore, 4);
    // Recalculating one type sets its reduction to 0 and keeps the key, whereas the full
    // recalculation empties the map.
    EXPECT_EQ(dictionary->pendingReductions, (Table{{wordType, 2}, {bigramType, 3}, {trigramType, 0}}));
    EXPECT_EQ(dictionary->scoreSums[trigramType], 5);

    dictionary->recalculateFrequencyScores(wordType);
    EXPECT_EQ(wordOf(*dictionary, "a")->absoluteScore, 3);
    EXPECT_EQ(wordOf(*dictionary, "b")->absoluteScore, 0);
    EXPECT_EQ(dictionary->scoreSums[wordType], 3);
    EXPECT_EQ(dictionary->entryCounts[wordType], 2);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"a", "b"}))->absoluteScore, 4);

    // The bigram reduction has waited through both earlier calls and is applied once: 4 - 3 = 1.
    dictionary->recalculateFrequencyScores(bigramType);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"a", "b"}))->absoluteScore, 1);
    EXPECT_EQ(dictionary->scoreSums[bigramType], 1);
    EXPECT_EQ(dictionary->entryCounts[bigramType], 1);
}

TEST(FrequencyTest, RecalculatingATypeWithoutEntriesSetsItsTableEntries) {
    auto dictionary = loaded("[words]\na\t5\n[shortcuts]\ns\tt\n");
    // A level without n-grams and two entry types built from raw numbers: none has entries in this
    // dictionary.
    for (EntryType type : {EntryType::ngram(4), EntryType(0), EntryType(-5)}) {
        dictionary->pendingReductions[type] = 3;
        dictionary->recalculateFrequencyScores(type);
        // Reading with at() throws on a missing key, so these lines also prove that the key was
        // written. This differs from the full recalculation, which drops types without entries.
        EXPECT_EQ(dictionary->scoreSums.at(type), 0);
        EXPECT_EQ(dictionary->entryCounts.at(type), 0);
        EXPECT_EQ(dictionary->pendingReductions.at(type), 0);
    }
    EXPECT_EQ(wordOf(*dictionary, "a")->absoluteScore, 5);

    dictionary->pendingReductions[shortcutType] = 1;
    // Raised so that the subtraction is visible as 4 - 1 = 3 and not hidden by the stop at 0.
    recordOf(*dictionary, "s")->shortcut->absoluteScore = 4;
    dictionary->recalculateFrequencyScores(shortcutType);
    EXPECT_EQ(recordOf(*dictionary, "s")->shortcut->absoluteScore, 3);
    EXPECT_EQ(dictionary->scoreSums.at(shortcutType), 3);
    EXPECT_EQ(dictionary->entryCounts.at(shortcutType), 1);
}

TEST(FrequencyTest, ForEachEntryReportsEveryLevel) {
    auto dictionary = loaded("[words]\na\t1\nb\t1\n[ngrams]\n1,2,1\t4\n");
    std::vector<std::string> seen;
    dictionary->forEachEntry([&](std::span<const UniString> words, int level, Node*, EntryProperties* record) {
        std::string text = std::to_string(level) + ":";
        for (const UniString& word : words) {
            for (const std::string& cluster : word) text += cluster;
            text += ' ';
        }
        // The letters show which properties the record holds. A record with neither leaves the
        // text ending in a space.
        text += record->word ? "w" : "";
        text += record->ngram ? "n" : "";
        seen.push_back(text);
    });
    // An entry comes before its continuations, and these come before the next word. (a, b) is
    // reported without a letter because it exists only as the inner step of (a, b, a).
    EXPECT_THAT(seen, ::testing::ElementsAre("1:a w", "2:a b ", "3:a b a n", "1:b w"));
}

// The recalculation must count exactly the entries forEachEntry reports, with their levels:
// random dictionaries sharing a trie, with words, n-grams of two to four ids (control-word ids
// among them), repeated words, shortcuts and pending reductions.
TEST(FrequencyTest, RecalculationCountsWhatForEachEntryReports) {
    // A fixed seed repeats the same dictionaries on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(1221);
    // Four letters and lengths of one to four make repeated words and shared prefixes likely.
    std::uniform_int_distribution<int> letter(0, 3);
    std::uniform_int_distribution<int> length(1, 4);
    std::uniform_int_distribution<int> score(0, 90);
    auto word = [&] {
        std::string w;
        for (int i = length(random); i > 0; --i) w += static_cast<char>('a' + letter(random));
        return w;
    };
    for (int round = 0; round < 20; ++round) {
        // A new trie for each round, shared by both dictionaries of that round.
        auto root = std::make_shared<Node>();
        std::vector<std::unique_ptr<LatinDictionary>> dictionaries;
        for (signed char id = 0; id < 2; ++id) {
            std::string text = "[words]\n";
            for (int i = 0; i < 30; ++i) text += word() + "\t" + std::to_string(score(random)) + "\n";
            text += "[ngrams]\n";
            std::uniform_int_distribution<int> ngramId(-3, 30);
            std::uniform_int_distribution<int> wordId(1, 30);
            for (int i = 0; i < 60; ++i) {
                // The first id names a word; control words (0 and below) may follow.
                std::string ids = std::to_string(wordId(random));
                // The draw of 1 to 4 less one, but at least 1, gives 1, 1, 2 or 3 further ids, so
                // n-grams have two to four ids and about half are pairs.
                for (int k = std::max(1, length(random) - 1); k > 0; --k) ids += "," + std::to_string(ngramId(random));
                text += ids + "\t" + std::to_string(score(random)) + "\n";
            }
            text += "[shortcuts]\n" + word() + "\tx\n";
            auto dictionary = std::make_unique<LatinDictionary>(id, root);
            std::istringstream stream(text);
            dictionary->deserialize(stream);
            dictionaries.push_back(std::move(dictionary));
        }
        for (auto& dictionary : dictionaries) {
            SCOPED_TRACE(round);
            // Trigrams are left out on purpose to cover a type with no reduction. Scores run from
            // 0 to 90, so a bigram reduction of 30 brings many pairs to 0.
            dictionary->pendingReductions = {{wordType, 7}, {shortcutType, 1}, {bigramType, 30}, {EntryType::ngram(4), 2}};
            Table sums;
            Table counts;
            auto expect = [&](int64_t value, EntryType type) {
                const int64_t reduction = dictionary->pendingReductions.contains(type)
                                              ? dictionary->pendingReductions.at(type) : 0;
                // Indexing creates the key on first use, so a type without entries stays absent
                // here, as it must in the recalculated tables.
                sums[type] += std::max<int64_t>(0, value - reduction);
                counts[type] += 1;
            };
            // Has to run before the recalculation, while the records still hold their unreduced
            // scores.
            dictionary->forEachEntry([&](std::span<const UniString>, int level, Node*, EntryProperties* record) {
                // Level 1 counts words and shortcuts but not n-gram properties. Deeper levels
                // count only records with n-gram properties, which skips the empty inner ones.
                if (level == 1) {
                    if (record->word) expect(record->word->absoluteScore, wordType);
                    if (record->shortcut) expect(record->shortcut->absoluteScore, shortcutType);
                } else if (level >= 2 && record->ngram) {
                    expect(record->ngram->absoluteScore, EntryType::ngram(level));
                }
            });
            dictionary->recalculateAllFrequencyScores();
            EXPECT_EQ(dictionary->scoreSums, sums);
            EXPECT_EQ(dictionary->entryCounts, counts);
            EXPECT_TRUE(dictionary->pendingReductions.empty());
        }
    }
}

}  // namespace
}  // namespace zyn::nlp::testing
