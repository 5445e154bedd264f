// Training: the scores of a sentence's words and of the n-grams ending at them, and the three
// statistics maps of the trained dictionary.
#include <algorithm>
#include <limits>
#include <map>
#include <sstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

const UniString S = {std::string(ngramStartToken)};

UniString clustersOf(const std::string& text) {
    UniString clusters;
    str::toUniString(text, clusters, "");
    return clusters;
}

// Reads statistics maps with missing types as 0.
int64_t at(const std::map<EntryType, int64_t>& map, int type) {
    const auto it = map.find(EntryType(type));
    return it == map.end() ? 0 : it->second;
}

class Training : public ::testing::Test {
  protected:
    LatinNlpSession session;
    std::shared_ptr<TrieNode<>> root = session.state.root;
    LatinDictionary user{0, root};

    void weights(int bonus, int reduction) {
        session.config.predictionWeights.training.usageBonus = bonus;
        session.config.predictionWeights.training.usageReductionOthers = reduction;
    }

    // The absolute word score of `word` in `id`, or -1 when there is no word record.
    int64_t wordScore(const std::string& word, signed char id = 0) const {
        const TrieNode<>* node = root->findOrNull(clustersOf(word));
        if (node == nullptr || !node->properties.contains(id) || !node->properties.at(id).word) return -1;
        return node->properties.at(id).word->absoluteScore;
    }

    // The absolute n-gram score, or -1 when the n-gram has no n-gram properties in `id`.
    int64_t ngramScore(const std::vector<UniString>& ngram, signed char id = 0) const {
        TrieNode<>* node = algorithms::ngrams::findNgramOrNull(root.get(), id, ngram);
        if (node == nullptr || !node->properties.at(id).ngram) return -1;
        return node->properties.at(id).ngram->absoluteScore;
    }
};

TEST_F(Training, SentenceOfThreeWordsAtLevelThree) {
    weights(5, 2);
    session.train(&user, {"a", "b", "c"}, 3);
    for (const char* word : {"a", "b", "c"}) EXPECT_EQ(wordScore(word), 7) << word;
    const std::vector<std::vector<UniString>> trained = {
        {S, {"a"}}, {{"a"}, {"b"}}, {{"b"}, {"c"}}, {S, S, {"a"}}, {S, {"a"}, {"b"}}, {{"a"}, {"b"}, {"c"}}};
    for (const auto& ngram : trained) EXPECT_EQ(ngramScore(ngram), 7) << ngram.size();
    EXPECT_EQ(ngramScore({S, S}), -1);
    EXPECT_EQ(ngramScore({{"a"}, {"c"}}), -1);
    EXPECT_EQ(ngramScore({S, {"a"}, {"b"}, {"c"}}), -1);
    for (int type : {1, 2, 3}) {
        EXPECT_EQ(at(user.entryCounts, type), 3) << type;
        EXPECT_EQ(at(user.scoreSums, type), 21) << type;
        EXPECT_EQ(at(user.pendingReductions, type), 6) << type;
    }
    EXPECT_EQ(user.entryCounts.size(), 3u);
    // Saving subtracts the pending reductions: each word gained 7 and owes 2 for each of the
    // three training steps of its type.
    std::ostringstream text;
    user.serialize(text);
    EXPECT_NE(text.str().find("a\t1\nb\t1\nc\t1\n"), std::string::npos) << text.str();
}

TEST_F(Training, EmptySentenceAndLowLevels) {
    weights(1, 1);
    session.train(&user, {}, 3);
    EXPECT_TRUE(root->children.empty());
    EXPECT_TRUE(user.entryCounts.empty() && user.scoreSums.empty() && user.pendingReductions.empty());

    for (int level : {-4, 0, 1}) {
        session.train(&user, {"w"}, level);
        const TrieNode<>* w = root->findOrNull(clustersOf("w"));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->children.size(), 0u) << level;  // no n-gram path goes on from the word
    }
    EXPECT_EQ(wordScore("w"), 6);
    EXPECT_EQ(root->children.size(), 1u);  // no ngramStartToken either
    EXPECT_EQ(user.scoreSums.size(), 1u);
}

TEST_F(Training, OneWordAtLevelTwoTrainsTheStartBigram) {
    weights(1, 0);
    session.train(&user, {"a"}, 2);
    EXPECT_EQ(wordScore("a"), 1);
    EXPECT_EQ(ngramScore({S, {"a"}}), 1);
    EXPECT_TRUE(user.pendingReductions.empty() || at(user.pendingReductions, 1) == 0);
    EXPECT_EQ(at(user.pendingReductions, 2), 0);
}

TEST_F(Training, RepeatedWordCountsOnce) {
    weights(3, 1);
    session.train(&user, {"x", "y", "x"}, 1);
    EXPECT_EQ(wordScore("x"), 8);
    EXPECT_EQ(wordScore("y"), 4);
    EXPECT_EQ(at(user.scoreSums, 1), 12);
    EXPECT_EQ(at(user.pendingReductions, 1), 3);
    EXPECT_EQ(at(user.entryCounts, 1), 2);
}

TEST_F(Training, WordOfAnotherDictionaryGetsItsOwnRecord) {
    LatinDictionary base{1, root};
    std::istringstream file("[words]\nshared\t40\nzero\t0\n");
    base.deserialize(file);
    std::istringstream userFile("[words]\nmine\t0\n");
    user.deserialize(userFile);
    EXPECT_EQ(at(user.entryCounts, 1), 1);

    weights(2, 1);
    session.train(&user, {"shared", "mine"}, 1);
    EXPECT_EQ(wordScore("shared", 0), 3);
    EXPECT_EQ(wordScore("shared", 1), 40);  // the base dictionary's record is untouched
    EXPECT_EQ(wordScore("mine", 0), 3);
    // "shared" is new to the user dictionary; "mine" was loaded with score 0 and counts as new
    // again.
    EXPECT_EQ(at(user.entryCounts, 1), 3);
    EXPECT_EQ(at(user.scoreSums, 1), 6);
    EXPECT_EQ(at(base.entryCounts, 1), 2);
    EXPECT_EQ(at(base.scoreSums, 1), 40);

    // Training the base dictionary through its own pointer uses its id.
    session.train(&base, {"zero"}, 1);
    EXPECT_EQ(wordScore("zero", 1), 3);
    EXPECT_EQ(at(base.entryCounts, 1), 3);  // score 0 counts as new again
}

TEST_F(Training, NegativeReductionAndLargeScores) {
    weights(1, -4);
    session.train(&user, {"q"}, 2);
    EXPECT_EQ(wordScore("q"), -3);
    EXPECT_EQ(at(user.pendingReductions, 1), -4);
    session.train(&user, {"q"}, 1);
    EXPECT_EQ(wordScore("q"), -6);
    EXPECT_EQ(at(user.entryCounts, 1), 1);  // -3 is not 0: not new again
}

// Empty words would give the root itself word properties; they are left out of the sentence,
// so the n-grams join the words around them.
TEST_F(Training, EmptyWordsAreSkipped) {
    weights(1, 0);
    session.train(&user, {"", "a", "", "b", ""}, 2);
    EXPECT_TRUE(root->properties.empty());
    EXPECT_EQ(wordScore("a"), 1);
    EXPECT_EQ(wordScore("b"), 1);
    EXPECT_EQ(ngramScore({S, {"a"}}), 1);
    EXPECT_EQ(ngramScore({{"a"}, {"b"}}), 1);
    EXPECT_EQ(at(user.entryCounts, 1), 2);
    EXPECT_EQ(at(user.entryCounts, 2), 2);

    session.train(&user, {"", ""}, 3);
    EXPECT_TRUE(root->properties.empty());
    EXPECT_EQ(at(user.entryCounts, 1), 2);
    EXPECT_EQ(at(user.entryCounts, 3), 0);
}

// A word with a control byte would run through the trie's reserved keys (the n-gram separator
// 0x1E, the start token 0x02) or break the file's lines: it is skipped like an empty word. The
// tokens a keyboard does commit ("[1]", "#tag", a word with a space) are learned and survive a
// save and a load.
TEST_F(Training, ControlBytesAreSkippedAndOddTokensSurviveASave) {
    weights(1, 0);
    session.train(&user, {"a\x1E" "b", "\x02", "tab\there", "line\n", "cr\r\n", "[1]", "#tag", " x", "[sic]"}, 2);
    for (const std::string skipped : {"a\x1E" "b", "\x02", "tab\there", "line\n", "cr\r\n"}) {
        EXPECT_EQ(wordScore(skipped), -1) << skipped;
    }
    EXPECT_TRUE(root->findOrNull(std::vector<std::string>{"a"}) == nullptr);
    EXPECT_EQ(at(user.entryCounts, 1), 4);
    EXPECT_EQ(at(user.entryCounts, 2), 4);

    std::ostringstream text;
    user.serialize(text);
    LatinDictionary again(0);
    std::istringstream input(text.str());
    again.deserialize(input);
    std::ostringstream textAgain;
    again.serialize(textAgain);
    EXPECT_EQ(textAgain.str(), text.str());
    for (const std::string kept : {"[1]", "#tag", " x", "[sic]"}) {
        const TrieNode<>* node = again.root->findOrNull(clustersOf(kept));
        ASSERT_NE(node, nullptr) << kept;
        EXPECT_EQ(node->properties.at(0).word->absoluteScore, 1) << kept;
    }
    EXPECT_NE(algorithms::ngrams::findNgramOrNull(again.root.get(), 0, std::vector<UniString>{clustersOf("#tag"), clustersOf(" x")}),
              nullptr);
}

// Text that was not decoded as written is not learned: a lone surrogate reaches the library as
// U+FFFD (Java's conversion) or as its ill-formed bytes (CESU-8), and so do other ill-formed
// sequences. The words around it still form n-grams with each other.
TEST_F(Training, UndecodedTextIsNotLearned) {
    weights(1, 0);
    const std::vector<std::string> undecoded = {
        "\xEF\xBF\xBD",       // U+FFFD alone
        "ab\xEF\xBF\xBD",     // ... inside a word
        "\xED\xA0\x80",       // a lone high surrogate as CESU-8 bytes
        "x\xED\xBF\xBFy",     // a lone low surrogate
        "\xC0\xAF",           // an overlong "/"
        "\xF4\x90\x80\x80",   // above U+10FFFF
        "\x80",               // a stray continuation byte
        "caf\xC3",            // cut short
    };
    std::vector<std::string> sentence{"one"};
    sentence.insert(sentence.end(), undecoded.begin(), undecoded.end());
    sentence.push_back("two");
    session.train(&user, sentence, 2);
    for (const std::string& word : undecoded) {
        const TrieNode<>* node = root->findOrNull(clustersOf(word));
        EXPECT_TRUE(node == nullptr || !node->properties.contains(0)) << "learned " << ::testing::PrintToString(word);
    }
    EXPECT_EQ(at(user.entryCounts, 1), 2);
    EXPECT_EQ(ngramScore({clustersOf("one"), clustersOf("two")}), 1);
    // Well-formed text of every length is learned.
    session.train(&user, {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}, 1);
    EXPECT_EQ(at(user.entryCounts, 1), 5);
    // A suggestion never offers U+FFFD.
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session.suggest("", {"one"}, SuggestionRequestFlags(5u | (2u << 8)), results);
    for (const auto& candidate : results) EXPECT_EQ(candidate->text.find("\xEF\xBF\xBD"), std::string::npos);
}

// Levels above the longest n-gram a request can consult train as that level, so any int is
// safe: INT_MAX once allocated a start token per level (tens of gigabytes) before training.
TEST_F(Training, NgramLevelsAboveTheLongestARequestConsultsTrainAsIt) {
    weights(1, 0);
    session.train(&user, {"a", "b"}, std::numeric_limits<int>::max());
    const int longest = LatinNlpSession::maxTrainedNgramLevel;
    EXPECT_EQ(longest, 15);
    EXPECT_EQ(at(user.entryCounts, longest), 2);
    EXPECT_EQ(at(user.entryCounts, longest + 1), 0);
    std::vector<UniString> full(static_cast<std::size_t>(longest - 2), S);
    full.push_back(clustersOf("a"));
    full.push_back(clustersOf("b"));
    EXPECT_EQ(ngramScore(full), 1);
    LatinDictionary other{1, root};
    session.train(&other, {"a", "b"}, 3000);
    EXPECT_EQ(other.entryCounts, user.entryCounts);
}

TEST_F(Training, NullDictionaryIsRejected) {
    EXPECT_THROW(session.train(nullptr, {"a"}, 2), std::invalid_argument);
    EXPECT_THROW(session.train(nullptr, {}, 2), std::invalid_argument);
    EXPECT_TRUE(root->children.empty());
}

TEST_F(Training, GraphemeClustersAndDeepWords) {
    weights(1, 0);
    const std::string accented = "e\xCC\x81t\xC3\xA9";  // e + combining acute, t, é
    const std::string deep(100000, 'd');
    session.train(&user, {accented, deep}, 2);
    EXPECT_EQ(wordScore(accented), 1);
    EXPECT_EQ(root->findOrNull(clustersOf(accented))->parent->key, "t");
    // Over the length limit: not learned, and no n-gram ends at it; nothing of it enters the trie.
    EXPECT_EQ(wordScore(deep), -1);
    EXPECT_EQ(ngramScore({clustersOf(accented), clustersOf(deep)}), -1);
    EXPECT_EQ(root->findChild("d"), nullptr);
}

// Words up to the limit are learned; longer ones (counted in clusters, not bytes) are skipped
// like empty words, so the words around them form n-grams with each other.
TEST_F(Training, WordsOverTheLengthLimitAreSkipped) {
    weights(1, 0);
    const std::size_t limit = LatinNlpSession::maxWordClusters;
    const std::string acute = "\xCC\x81";  // combining: "e" + acute is one cluster of three bytes
    struct Case {
        const char* what;
        std::string word;
        bool learned;
    };
    const std::vector<Case> cases = {
        {"limit in ASCII", std::string(limit, 'x'), true},
        {"one over in ASCII", std::string(limit + 1, 'y'), false},
        {"limit in three-byte clusters", str::repeat("c" + acute, limit), true},
        {"one over in three-byte clusters", str::repeat("d" + acute, limit + 1), false},
        {"fewer clusters than bytes allow", str::repeat("g" + acute, limit / 2), true},
        {"one cluster of many bytes", "h" + str::repeat(acute, 1000), true},
    };
    const auto beforeAfter = [&] {
        return std::max<int64_t>(0, ngramScore({clustersOf("before"), clustersOf("after")}));
    };
    for (const Case& c : cases) {
        const int64_t ngramsBefore = beforeAfter();
        session.train(&user, {"before", c.word, "after"}, 2);
        EXPECT_EQ(wordScore(c.word), c.learned ? 1 : -1) << c.what;
        EXPECT_EQ(beforeAfter() - ngramsBefore, c.learned ? 0 : 1) << c.what;
        EXPECT_EQ(root->findChild(clustersOf(c.word).front()) != nullptr, c.learned) << c.what;
    }
}

}  // namespace
}  // namespace zyn::nlp
