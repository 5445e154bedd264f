// The loader against a plain reference: every line laid into the trie from the root, words
// mapped by id in a list. The loader's shortcuts (paths and n-grams shared with the lines
// before) must build exactly the same trie, node for node, in the same child order.
#include <algorithm>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// Loads the content lines the simple way (no header, valid lines only).
void referenceLoad(LatinDictionary& dictionary, const std::string& content) {
    std::istringstream stream(content);
    std::string line;
    std::string section;
    std::vector<UniString> wordsById;
    while (std::getline(stream, line)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        std::vector<std::string> fields;
        str::split(line, '\t', fields);
        if (section == "[words]") {
            UniString word = clusters(fields[0]);
            Node* node = dictionary.root.get();
            for (const auto& cluster : word) node = node->findOrCreate(cluster);
            node->properties[dictionary.id].wordPropertiesOrCreate()->absoluteScore = std::stoll(fields[1]);
            wordsById.push_back(word);
        } else if (section == "[ngrams]") {
            std::vector<std::string> ids;
            str::split(fields[0], ',', ids);
            std::vector<UniString> ngram;
            for (const std::string& text : ids) {
                const int wordId = std::stoi(text);
                if (wordId <= 0) {
                    ngram.push_back({std::string(1, static_cast<char>(-wordId & 0xFF))});
                } else {
                    ngram.push_back(wordsById[static_cast<std::size_t>(wordId) - 1]);
                }
            }
            Node* node = algorithms::ngrams::insertNgram(dictionary.root.get(), dictionary.id, ngram);
            node->properties[dictionary.id].ngramProperties()->absoluteScore = std::stoll(fields[1]);
        }
    }
}

// Compares two tries node by node: keys, child order, and the scores of every record.
void expectSameTrie(const Node& expected, const Node& actual) {
    std::vector<std::pair<const Node*, const Node*>> stack{{&expected, &actual}};
    while (!stack.empty()) {
        auto [e, a] = stack.back();
        stack.pop_back();
        ASSERT_EQ(e->key, a->key);
        ASSERT_EQ(e->children.size(), a->children.size()) << "below key " << e->key;
        ASSERT_EQ(e->properties.size(), a->properties.size());
        for (const auto& [dictionaryId, record] : e->properties) {
            const EntryProperties& other = a->properties.at(dictionaryId);
            ASSERT_EQ(static_cast<bool>(record.word), static_cast<bool>(other.word));
            ASSERT_EQ(static_cast<bool>(record.ngram), static_cast<bool>(other.ngram));
            if (record.word) {
                ASSERT_EQ(record.word->absoluteScore, other.word->absoluteScore);
            }
            if (record.ngram) {
                ASSERT_EQ(record.ngram->absoluteScore, other.ngram->absoluteScore);
            }
        }
        for (std::size_t i = 0; i < e->children.size(); ++i) stack.push_back({e->children[i].get(), a->children[i].get()});
    }
}

TEST(LoaderOracleTest, RandomFilesBuildTheSameTrieAsLineByLineInsertion) {
    std::mt19937 random(7);
    const std::vector<std::string> stems = {"a", "ab", "abc", "b", "ba", "é", "éa", "x"};
    for (int round = 0; round < 40; ++round) {
        std::string content;
        int assigned = 0;
        // Kept across sections: the first n-gram lines after a words section continue the last
        // ones before it, although the words section has assigned new ids meanwhile.
        std::vector<int> ids;
        // An assigned word id, or now and then a control word's (the start token, or NUL as 0).
        auto randomId = [&] {
            const int pick = static_cast<int>(random() % static_cast<unsigned>(assigned + 2));
            if (pick == assigned) return -2;
            if (pick == assigned + 1) return 0;
            return pick + 1;
        };
        for (int section = 0; section < 4; ++section) {
            if (section % 2 == 0) {
                content += "[words]\n";
                const int count = static_cast<int>(random() % 8);
                for (int i = 0; i < count; ++i) {
                    // Negative scores too: the frequency tables count them as 0.
                    content += stems[random() % stems.size()] + stems[random() % stems.size()] + "\t" +
                               std::to_string(static_cast<int>(random() % 9) - 2) + "\n";
                }
                assigned += count;
            } else {
                content += "[ngrams]\n";
                for (int i = 0; i < 30 && assigned > 0; ++i) {
                    // Often continue or repeat a beginning of the line before, as a file in trie
                    // order does; ids include control words.
                    if (ids.empty() || random() % 3 == 0) {
                        ids.assign(1, randomId());
                    } else if (random() % 2 == 0) {
                        ids.resize(1 + random() % ids.size());
                    }
                    if (ids.size() < 2 || random() % 3 != 0) ids.push_back(randomId());
                    // A loadable n-gram names at least one word that is not a control word.
                    if (std::none_of(ids.begin(), ids.end(), [](int id) { return id >= 1; })) ids.back() = 1;
                    std::string line;
                    for (std::size_t k = 0; k < ids.size(); ++k) line += (k ? "," : "") + std::to_string(ids[k]);
                    content += line + "\t" + std::to_string(static_cast<int>(random() % 9) - 2) + "\n";
                }
            }
        }
        LatinDictionary expected(0);
        referenceLoad(expected, content);
        expected.recalculateAllFrequencyScores();
        LatinDictionary actual(0);
        std::istringstream stream(content);
        actual.deserializeContent(stream);
        SCOPED_TRACE(content);
        expectSameTrie(*expected.root, *actual.root);
        ASSERT_EQ(saved(expected), saved(actual));
        ASSERT_EQ(expected.scoreSums, actual.scoreSums);
        ASSERT_EQ(expected.entryCounts, actual.entryCounts);
    }
}

// A load into an empty trie keeps the frequency tables line by line instead of walking the
// trie afterwards; a load into a trie that already holds entries walks it. Both must give the
// same tables and scores, with repeated lines (a later score replaces the earlier), negative
// scores (counted and kept as 0), shortcuts and n-grams of several lengths.
TEST(LoaderOracleTest, TablesKeptWhileLoadingEqualTheWalkAfterIt) {
    const std::vector<std::string> contents = {
        "[words]\nthe\t5\nthe\t-3\ncat\t-1\ncar\t7\ncat\t4\n",
        "[words]\na\t1\nb\t2\n[ngrams]\n1,2\t3\n1,2\t-4\n1,2,1\t6\n-2,1\t2\n0,2,1,2\t9\n1,2,1\t1\n",
        "[shortcuts]\nbrb\tbe right back\nbrb\tbe right back\nomw\ton my way\n[words]\nbrb\t3\n",
        "[words]\nx\t1\n[ngrams]\n1,1\t2\n[words]\ny\t-7\n[ngrams]\n1,2\t5\n2,1\t0\n[words]\nx\t8\n",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        LatinDictionary fresh(1);
        std::istringstream freshStream(content);
        fresh.deserializeContent(freshStream);

        // The same lines into a trie that already holds another dictionary's word.
        auto shared = std::make_shared<Node>();
        LatinDictionary other(2, shared);
        loadText(other, "[words]\nzebra\t1\n");
        LatinDictionary walked(1, shared);
        std::istringstream walkedStream(content);
        walked.deserializeContent(walkedStream);

        EXPECT_EQ(walked.scoreSums, fresh.scoreSums);
        EXPECT_EQ(walked.entryCounts, fresh.entryCounts);
        EXPECT_TRUE(fresh.pendingReductions.empty());
        EXPECT_EQ(saved(walked), saved(fresh));
        // The tables as a recalculation gives them afresh.
        const auto sums = fresh.scoreSums;
        const auto counts = fresh.entryCounts;
        fresh.recalculateAllFrequencyScores();
        EXPECT_EQ(sums, fresh.scoreSums);
        EXPECT_EQ(counts, fresh.entryCounts);
        EXPECT_EQ(saved(walked), saved(fresh));
    }
}

// A load that fails part-way keeps the lines before the failing one with the scores they gave,
// negative ones included: the tables (and the lowering of negative scores) come only with a
// load that succeeds.
TEST(LoaderOracleTest, AFailedLoadKeepsTheScoresOfItsEarlierLines) {
    LatinDictionary dictionary(1);
    std::istringstream stream("[words]\na\t-3\nb\t4\na\t-5\n[ngrams]\n1,2\t-2\n[bogus]\n1,9\t1\n");
    EXPECT_THROW(dictionary.deserializeContent(stream), std::runtime_error);
    EXPECT_EQ(recordOf(dictionary, "a")->word->absoluteScore, -5);
    EXPECT_EQ(recordOf(dictionary, "b")->word->absoluteScore, 4);
    Node* bigram = algorithms::ngrams::findNgramOrNull(dictionary.root.get(), 1, ngramOf({"a", "b"}));
    ASSERT_NE(bigram, nullptr);
    EXPECT_EQ(bigram->properties.at(1).ngram->absoluteScore, -2);
    EXPECT_TRUE(dictionary.scoreSums.empty());
    EXPECT_TRUE(dictionary.entryCounts.empty());
}

// An empty file loaded beside another dictionary (a new user's dictionary beside the base one)
// skips the walk; it must leave the tables a recalculation leaves, and a pending reduction or
// a record of its own id still gets the walk.
TEST(LoaderOracleTest, AnEmptyLoadBesideAnotherDictionaryLeavesTheTablesOfAWalk) {
    auto shared = std::make_shared<Node>();
    LatinDictionary base(1, shared);
    loadText(base, "[words]\nthe\t5\ncat\t3\n[ngrams]\n1,2\t4\n");

    LatinDictionary user(0, shared);
    user.scoreSums[EntryType::word()] = 99;
    user.entryCounts[EntryType::word()] = 9;
    loadText(user, "");
    EXPECT_TRUE(user.scoreSums.empty());
    EXPECT_TRUE(user.entryCounts.empty());

    // A record of the user's id already in the trie, with a reduction pending: the walk applies
    // it to the record already there.
    LatinDictionary again(0, shared);
    loadText(again, "[words]\ndog\t6\n");
    again.pendingReductions[EntryType::word()] = 2;
    loadText(again, "");
    EXPECT_EQ(again.scoreSums, (std::map<EntryType, int64_t>{{EntryType::word(), 4}}));
    EXPECT_EQ(again.entryCounts, (std::map<EntryType, int64_t>{{EntryType::word(), 1}}));
    EXPECT_TRUE(again.pendingReductions.empty());

    // A later load into the same trie and id adds to what the walk finds.
    loadText(again, "[words]\nemu\t1\n");
    EXPECT_EQ(again.scoreSums, (std::map<EntryType, int64_t>{{EntryType::word(), 5}}));
    EXPECT_EQ(again.entryCounts, (std::map<EntryType, int64_t>{{EntryType::word(), 2}}));
}

}  // namespace
}  // namespace zyn::nlp::testing
