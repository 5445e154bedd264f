// The Latin dictionary's sections: reading, word ids, and the byte-exact text written.
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

const std::string emptyContent = "\n[words]\n\n[ngrams]\n\n[shortcuts]\n";

TEST(LatinDictionaryWriteTest, EmptyDictionaryWritesHeaderAndThreeEmptySections) {
    LatinDictionary dictionary(0);
    EXPECT_EQ(saved(dictionary), header + emptyContent);
}

TEST(LatinDictionaryWriteTest, TwelveLineExample) {
    LatinDictionary dictionary(0);
    Node* root = dictionary.root.get();
    auto addWord = [&](const std::string& text, int64_t score) {
        Node* node = root;
        for (const auto& cluster : clusters(text)) node = node->findOrCreate(cluster);
        WordEntryProperties* word = node->properties[0].wordPropertiesOrCreate();
        word->absoluteScore = score;
        return word;
    };
    addWord("hello", 5);
    addWord("world", 3)->isPossiblyOffensive = true;
    Node* bigram = algorithms::ngrams::insertNgram(root, 0, ngramOf({"hello", "world"}));
    bigram->properties[0].ngramProperties()->absoluteScore = 2;
    Node* hw = root;
    for (const auto& cluster : clusters("hw")) hw = hw->findOrCreate(cluster);
    hw->properties[0].shortcutPropertiesOrCreate()->expansion = "hello world";

    EXPECT_EQ(saved(dictionary), header +
                                     "\n"
                                     "[words]\n"
                                     "hello\t5\n"
                                     "world\t3\tp\n"
                                     "\n"
                                     "[ngrams]\n"
                                     "1,2\t2\n"
                                     "\n"
                                     "[shortcuts]\n"
                                     "hw\thello world\n");
    EXPECT_EQ(wordOf(dictionary, "hello")->wordId, 1);
    EXPECT_EQ(wordOf(dictionary, "world")->wordId, 2);
}

TEST(LatinDictionaryWriteTest, RoundTripGivesSameTextAndContent) {
    const std::string text = header +
                             "\n[words]\n"
                             "the\t40\n"
                             "then\t7\th\n"
                             "café\t3\tph\n"
                             "cat\t0\n"
                             "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\t2\n"  // thumbs up with a skin tone: one cluster
                             "\n[ngrams]\n"
                             "1,4\t9\n"
                             "1,4,2\t4\n"
                             "1,2\t1\n"
                             "-2,1\t6\n"
                             "\n[shortcuts]\n"
                             "ty\tthank you\n"
                             "brb\tbe right back\n";
    auto first = loaded(text);
    EXPECT_EQ(saved(*first), text);

    auto second = loaded(saved(*first));
    EXPECT_EQ(saved(*second), text);
    EXPECT_TRUE(wordOf(*second, "café")->isHidden);
    EXPECT_TRUE(wordOf(*second, "café")->isPossiblyOffensive);
    EXPECT_EQ(ngramOfDictionary(*second, ngramOf({"the", "cat", "then"}))->absoluteScore, 4);
    EXPECT_EQ(recordOf(*second, "brb")->shortcut->expansion, "be right back");
    EXPECT_EQ(recordOf(*second, "brb")->shortcut->absoluteScore, 1);
}

TEST(LatinDictionaryWriteTest, NgramContinuationsFollowTheirPrefix) {
    // Loaded in a scrambled order; written as: (a b), its trigrams, then (a c).
    auto dictionary = loaded("[words]\na\t1\nb\t1\nc\t1\nd\t1\n[ngrams]\n1,3\t5\n1,2,4\t3\n1,2\t2\n1,2,3\t4\n2,1\t7\n");
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\na\t1\nb\t1\nc\t1\nd\t1\n\n[ngrams]\n"
                                           "1,3\t5\n1,2\t2\n1,2,4\t3\n1,2,3\t4\n2,1\t7\n\n[shortcuts]\n");
}

TEST(LatinDictionaryWriteTest, WordOrderIsTriePreOrderWithPrefixesFirst) {
    auto dictionary = loaded("[words]\nthen\t1\nab\t1\nthe\t2\na\t3\n");
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\nthe\t2\nthen\t1\na\t3\nab\t1\n\n[ngrams]\n\n[shortcuts]\n")
        << "siblings in creation order (t before a), a word before its extensions";
}

TEST(LatinDictionaryWriteTest, PendingReductionsAreSubtractedInWrittenScoresOnly) {
    auto dictionary = loaded("[words]\na\t5\nb\t1\n[ngrams]\n1,2\t3\n[shortcuts]\nx\ty\n");
    dictionary->pendingReductions[EntryType::word()] = 2;
    dictionary->pendingReductions[EntryType::ngram(2)] = 4;
    dictionary->pendingReductions[EntryType::shortcut()] = 9;
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\na\t3\nb\t-1\n\n[ngrams]\n1,2\t-1\n\n[shortcuts]\nx\ty\n");
    // Saving applies nothing: the scores and the tables are as before.
    EXPECT_EQ(wordOf(*dictionary, "b")->absoluteScore, 1);
    EXPECT_EQ(dictionary->pendingReductions[EntryType::word()], 2);

    // Negative written scores come back as 0 after the recalculation ending the load.
    auto again = loaded(saved(*dictionary));
    EXPECT_EQ(wordOf(*again, "a")->absoluteScore, 3);
    EXPECT_EQ(wordOf(*again, "b")->absoluteScore, 0);
    EXPECT_EQ(ngramOfDictionary(*again, ngramOf({"a", "b"}))->absoluteScore, 0);
}

TEST(LatinDictionaryWriteTest, OnlyThisDictionarysEntriesAreWritten) {
    auto root = std::make_shared<Node>();
    LatinDictionary user(0, root);
    LatinDictionary base(1, root);
    loadText(base, "[words]\nshared\t9\nbaseonly\t2\n[ngrams]\n1,2\t3\n[shortcuts]\nb\tbase\n");
    loadText(user, "[words]\nuser\t1\nshared\t4\n[ngrams]\n2,1\t5\n");
    EXPECT_EQ(saved(user), header + "\n[words]\nshared\t4\nuser\t1\n\n[ngrams]\n1,2\t5\n\n[shortcuts]\n");
    EXPECT_EQ(saved(base), header + "\n[words]\nshared\t9\nbaseonly\t2\n\n[ngrams]\n1,2\t3\n\n[shortcuts]\nb\tbase\n");
}

TEST(LatinDictionaryReadTest, FlagsInAnyOrderAreWrittenPBeforeH) {
    auto dictionary = loaded("[words]\nboth\t1\thp\nnone\t1\txyz\nhidden\t1\thhh\tp\nempty\t1\t\n");
    EXPECT_TRUE(wordOf(*dictionary, "both")->isHidden);
    EXPECT_TRUE(wordOf(*dictionary, "both")->isPossiblyOffensive);
    EXPECT_FALSE(wordOf(*dictionary, "none")->isHidden);
    EXPECT_FALSE(wordOf(*dictionary, "none")->isPossiblyOffensive);
    EXPECT_TRUE(wordOf(*dictionary, "hidden")->isHidden);
    EXPECT_FALSE(wordOf(*dictionary, "hidden")->isPossiblyOffensive) << "a fourth field is ignored";
    EXPECT_EQ(saved(*dictionary),
              header + "\n[words]\nboth\t1\tph\nnone\t1\nhidden\t1\th\nempty\t1\n\n[ngrams]\n\n[shortcuts]\n");
}

TEST(LatinDictionaryReadTest, RepeatedWordReplacesScoreAddsFlagsAndTakesNextId) {
    auto dictionary = loaded(
        "[words]\nx\t1\tp\ny\t2\n[ngrams]\n1,2\t3\n"
        "[words]\nx\t8\th\n"
        "[ngrams]\n3,2,1\t4\n"
        "[words]\nx\t6\n");
    WordEntryProperties* x = wordOf(*dictionary, "x");
    EXPECT_EQ(x->absoluteScore, 6);
    EXPECT_TRUE(x->isPossiblyOffensive);
    EXPECT_TRUE(x->isHidden);
    // Ids 1 and 3 both named x: the trigram is (x, y, x).
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"x", "y"}))->absoluteScore, 3);
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"x", "y", "x"}))->absoluteScore, 4);
}

// N-gram lines that no save could write again are refused, so that what loads also saves: ids
// that name no word (unassigned, the separator's code, outside the control range), a single
// id, or control words only. The lines before the refused one stay loaded.
// N-gram lines that name no word of the file load as the format defines them, and the writer
// writes none of them back as another n-gram: an id no words line has assigned stands for the
// empty word, a negative id -c for the one-byte word of the low 8 bits of c, a single id puts
// n-gram properties on the word's own node. Each line below loads (it made the whole load fail
// once, and a user dictionary with it was set aside); the save writes exactly the line given
// under `written`, or no line for it.
TEST(LatinDictionaryReadTest, NgramLinesNamingNoWordLoadAsTheFormatSays) {
    const std::string sep(ngramSeparator);
    const std::string start(ngramStartToken);
    const struct {
        std::string ngrams;
        std::vector<std::string> path;  // keys from the root to the node holding the n-gram
        int64_t score;
        std::string written;
    } cases[] = {
        {"1,7\t5\n", {"a", sep}, 5, ""},                            // (a, empty word)
        {"2000000000,1\t1\n", {sep, "a"}, 1, ""},                   // (empty word, a)
        {"-30,1\t1\n", {sep, sep, "a"}, 1, ""},                     // the separator's own code
        {"1,-32\t1\n", {"a", sep, " "}, 1, ""},                     // -32: the byte 0x20
        {"-2147483648,1\t2\n", {std::string(1, '\0'), sep, "a"}, 2, "0,1\t2\n"},  // low 8 bits 0: NUL
        {"1\t7\n", {"a"}, 7, ""},                                   // a single id: the word's node
        {"-2,-3\t9\n", {start, sep, "\x03"}, 9, ""},      // all negative
        {"-2,0\t9\n", {start, sep, std::string(1, '\0')}, 9, "-2,0\t9\n"},
    };
    const std::string before = header + "[words]\na\t1\n[ngrams]\n-2,1\t3\n";
    const std::string plain = saved(*loaded(before));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ngrams);
        auto dictionary = loaded(before + c.ngrams);
        Node* node = dictionary->root.get();
        for (const std::string& key : c.path) {
            node = node->findChild(key);
            ASSERT_NE(node, nullptr) << "no node for the n-gram";
        }
        ASSERT_TRUE(node->properties.contains(0));
        ASSERT_NE(node->properties.at(0).ngram, nullptr);
        EXPECT_EQ(node->properties.at(0).ngram->absoluteScore, c.score);
        EXPECT_EQ(ngramOfDictionary(*dictionary, std::vector<UniString>{{std::string(ngramStartToken)}, clusters("a")})
                      ->absoluteScore,
                  3);
        std::string expected = plain;
        expected.insert(expected.find("\n[shortcuts]"), c.written);
        EXPECT_EQ(saved(*dictionary), expected);
        // The single-id n-gram is neither reduced nor counted.
        EXPECT_EQ(dictionary->entryCounts[EntryType::word()], 1);
    }
    // Before any words line every positive id is unassigned: the n-gram of two empty words.
    auto early = loaded("[ngrams]\n1,1\t4\n[words]\na\t1\n");
    Node* separator = early->root->findChild(ngramSeparator);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->properties.at(0).ngram->absoluteScore, 4);
    EXPECT_EQ(wordOf(*early, "a")->absoluteScore, 1);
}

TEST(LatinDictionaryReadTest, NegativeIdsNameControlWords) {
    auto dictionary = loaded("[words]\nhi\t1\n[ngrams]\n-2,1\t3\n-2,-2,1\t2\n-31,1\t4\n");
    EXPECT_EQ(ngramOfDictionary(*dictionary,
                                std::vector<UniString>{{std::string(ngramStartToken)}, {std::string(ngramStartToken)}, clusters("hi")})
                  ->absoluteScore,
              2);
    EXPECT_EQ(ngramOfDictionary(*dictionary, std::vector<UniString>{{std::string(ngramStartToken)}, clusters("hi")})->absoluteScore,
              3);
    EXPECT_EQ(ngramOfDictionary(*dictionary, std::vector<UniString>{{std::string(1, '\x1F')}, clusters("hi")})
                  ->absoluteScore,
              4);
    // Control words are written by negative id.
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\nhi\t1\n\n[ngrams]\n-2,1\t3\n-2,-2,1\t2\n-31,1\t4\n\n[shortcuts]\n");
}

// The writer names the one-byte word NUL by the id 0, which no words line ever assigns: it is
// read back as that word, so the n-gram survives a save and a load.
TEST(LatinDictionaryReadTest, TheIdZeroIsTheNulWord) {
    auto dictionary = loaded("[words]\na\t1\n[ngrams]\n0,1\t2\n1,0\t5\n");
    EXPECT_EQ(ngramOfDictionary(*dictionary, std::vector<UniString>{{std::string(1, '\0')}, clusters("a")})->absoluteScore,
              2);
    const std::string text = saved(*dictionary);
    EXPECT_EQ(text, header + "\n[words]\na\t1\n\n[ngrams]\n1,0\t5\n0,1\t2\n\n[shortcuts]\n");
    EXPECT_EQ(saved(*loaded(text)), text);
}

TEST(LatinDictionaryReadTest, NgramOfWordsWithoutWordPropertiesIsNotWritten) {
    auto dictionary = loaded("[words]\na\t1\n[ngrams]\n1,1\t2\n");
    // Give the pair a second n-gram through words this dictionary does not hold.
    auto other = std::make_unique<LatinDictionary>(1, dictionary->root);
    loadText(*other, "[words]\nq\t1\nr\t1\n");
    algorithms::ngrams::insertNgram(dictionary->root.get(), 0, ngramOf({"q", "r"}))
        ->properties[0]
        .ngramProperties()
        ->absoluteScore = 5;
    algorithms::ngrams::insertNgram(dictionary->root.get(), 0, ngramOf({"q", "a"}))
        ->properties[0]
        .ngramProperties()
        ->absoluteScore = 6;
    // Neither is written: no id would read back as q (-1 names the control word 0x01).
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\na\t1\n\n[ngrams]\n1,1\t2\n\n[shortcuts]\n");
}

TEST(LatinDictionaryReadTest, CommentsBlankLinesAndLinesBeforeASection) {
    LatinDictionary dictionary(0);
    std::istringstream content("orphan\t1\n#skipped\t2\n[words]\n\n   \n#hash\t3\nkept\t4\n");
    dictionary.deserializeContent(content);
    EXPECT_EQ(wordOf(dictionary, "orphan"), nullptr);
    EXPECT_EQ(wordOf(dictionary, "#hash"), nullptr);
    EXPECT_EQ(wordOf(dictionary, "kept")->absoluteScore, 4);

    // A word beginning with "#" goes into an escaped line, and is read back.
    WordEntryProperties* hash = dictionary.root->findOrCreate("#")->properties[0].wordPropertiesOrCreate();
    hash->absoluteScore = 1;
    const std::string text = saved(dictionary);
    EXPECT_EQ(text, header + "\n[words]\nkept\t4\n#\\#\t1\n\n[ngrams]\n\n[shortcuts]\n");
    EXPECT_EQ(wordOf(*loaded(text), "#")->absoluteScore, 1);
}

TEST(LatinDictionaryReadTest, ShortcutsExpansionRulesAndScore) {
    auto dictionary = loaded("[shortcuts]\nomw\ton my way\tignored\nsp\tspaced out   \nomw\tagain\n");
    ShortcutEntryProperties* omw = recordOf(*dictionary, "omw")->shortcut.get();
    EXPECT_EQ(omw->expansion, "again");
    EXPECT_EQ(omw->absoluteScore, 1);
    EXPECT_EQ(recordOf(*dictionary, "sp")->shortcut->expansion, "spaced out");

    omw->absoluteScore = 40;
    loadText(*dictionary, "[shortcuts]\nomw\ton my way\ttail\n");
    EXPECT_EQ(omw->absoluteScore, 1) << "a loaded shortcut has the score 1, whatever it was before";
    EXPECT_EQ(omw->expansion, "on my way");
}

TEST(LatinDictionaryReadTest, LoadingAddsToWhatTheTrieHolds) {
    auto dictionary = loaded("[words]\nold\t2\nboth\t1\n");
    loadText(*dictionary, "[words]\nboth\t5\nnew\t3\n");
    EXPECT_EQ(wordOf(*dictionary, "old")->absoluteScore, 2);
    EXPECT_EQ(wordOf(*dictionary, "both")->absoluteScore, 5);
    EXPECT_EQ(wordOf(*dictionary, "new")->absoluteScore, 3);
}

TEST(LatinDictionaryReadTest, NumbersFollowTheStandardConversions) {
    auto dictionary = loaded("[words]\ndigits\t12abc\nsigned\t -3\nplus\t+4\n[ngrams]\n 1,+2\t5x\n");
    EXPECT_EQ(ngramOfDictionary(*dictionary, ngramOf({"digits", "signed"}))->absoluteScore, 5);
    EXPECT_EQ(wordOf(*dictionary, "digits")->absoluteScore, 12);
    EXPECT_EQ(wordOf(*dictionary, "signed")->absoluteScore, 0) << "negative, raised to 0 by the recalculation";
    EXPECT_EQ(wordOf(*dictionary, "plus")->absoluteScore, 4);
}

TEST(LatinDictionaryWordIdTest, ControlWordsWordsAndMissingPaths) {
    auto dictionary = loaded("[words]\nab\t1\nb\t2\n[ngrams]\n1,2\t1\n");
    saved(*dictionary);  // assigns the ids
    EXPECT_EQ(dictionary->getWordId(clusters("ab")), 1);
    EXPECT_EQ(dictionary->getWordId(clusters("b")), 2);
    EXPECT_EQ(dictionary->getWordId(clusters("a")), -1) << "a node on the path without word properties";
    EXPECT_EQ(dictionary->getWordId(UniString{std::string(ngramStartToken)}), -2);
    EXPECT_EQ(dictionary->getWordId(UniString{std::string(1, '\x1F')}), -31);
    EXPECT_EQ(dictionary->getWordId(UniString{std::string(1, '\0')}), 0);
    EXPECT_EQ(dictionary->getWordId(UniString{}), -1) << "the root holds no record";
    EXPECT_THROW(dictionary->getWordId(clusters("zz")), std::out_of_range);
}

// A word that lies only inside an n-gram has no word id: the n-gram is not written, and the
// save goes on (loading "1,-32" makes such an n-gram, through the space; a save that threw
// could never write that user dictionary again).
TEST(LatinDictionaryWordIdTest, NgramWordWithoutRootPathIsNotWritten) {
    auto dictionary = loaded("[words]\na\t1\nb\t2\n[ngrams]\n1,2\t3\n");
    // "q" exists only inside the n-gram, not as a path from the root.
    algorithms::ngrams::insertNgram(dictionary->root.get(), 0, ngramOf({"a", "q"}));
    algorithms::ngrams::insertNgram(dictionary->root.get(), 0, ngramOf({"a", "q", "b"}));
    EXPECT_EQ(saved(*dictionary), header + "\n[words]\na\t1\nb\t2\n\n[ngrams]\n1,2\t3\n\n[shortcuts]\n");
}

TEST(LatinDictionaryWordIdTest, AnotherDictionarysNgramsDoNotConcernTheSave) {
    auto user = loaded("[words]\na\t1\n", 0);
    // Dictionary 1 holds an n-gram below "a" whose second word has no path from the root.
    algorithms::ngrams::insertNgram(user->root.get(), 1, ngramOf({"a", "q"}));
    EXPECT_EQ(saved(*user), header + "\n[words]\na\t1\n\n[ngrams]\n\n[shortcuts]\n");
}

}  // namespace
}  // namespace zyn::nlp::testing
