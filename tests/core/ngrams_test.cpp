/*
 * Checks how n-grams are stored in the trie, looked up exactly or without regard to case, and
 * walked by level. Insertion lays the words along one path with a separator node between them and
 * gives each word's node a record for the dictionary, but n-gram properties only to the last. The
 * tests follow from that layout: a prefix of an n-gram can be found yet has no n-gram data, and
 * dictionaries share nodes while their records stay apart. Results are compared in order, which
 * depends on the order in which children were created.
 */
#include <gtest/gtest.h>

#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

using namespace algorithms::ngrams;
using algorithms::other::wordAt;

// Turns the expected exception into its text so that a test can compare it in one line. Exceptions
// of other types pass through and fail the calling test.
std::string ngramError(Node* root, signed char id, const std::vector<UniString>& ngram) {
    try {
        findNgram(root, id, ngram);
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no exception";
}

TEST(InsertNgram, LaysOutWordsSeparatorsAndRecords) {
    Node root;
    Node* b = insertNgram(&root, 0, ngramOf({"ab", "c"}));
    ASSERT_NE(b, nullptr);
    Node* ab = root.findOrNull(clusters("ab"));
    ASSERT_NE(ab, nullptr);
    Node* separator = ab->findChild(ngramSeparator);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->findChild("c"), b);
    // The first word's node gets an empty record; the last one the n-gram properties, score 0.
    const EntryProperties& first = ab->properties.at(0);
    EXPECT_FALSE(first.word || first.ngram || first.shortcut);
    EXPECT_EQ(b->properties.at(0).ngramProperties()->absoluteScore, 0);
    EXPECT_FALSE(b->properties.at(0).word);
    EXPECT_TRUE(separator->properties.empty());
    EXPECT_TRUE(root.findOrNull(clusters("a"))->properties.empty());
    EXPECT_EQ(wordAt(b), clusters("c"));
    // The word "ab" is not in the dictionary, so forEachWord does not report it.
    EXPECT_TRUE(wordsOf(&root, 0).empty());

    b->properties.at(0).ngramProperties()->absoluteScore = 7;
    // Inserting the same n-gram again returns the same node, keeps the score of 7 and adds no
    // second separator, so insertion can be repeated without losing data.
    EXPECT_EQ(insertNgram(&root, 0, ngramOf({"ab", "c"})), b);
    EXPECT_EQ(b->properties.at(0).ngramProperties()->absoluteScore, 7);
    EXPECT_EQ(ab->children.size(), 1u);
}

TEST(InsertNgram, KeepsExistingWordRecords) {
    Node root;
    addWord(&root, 0, "a", 5);
    Node* b = insertNgram(&root, 0, ngramOf({"a", "b"}));
    EXPECT_EQ(root.findOrNull(clusters("a"))->properties.at(0).wordProperties()->absoluteScore, 5);
    EXPECT_EQ(wordsOf(&root, 0), std::vector<std::string>{"a"});
    // Another dictionary shares the path with its own records.
    EXPECT_EQ(insertNgram(&root, 1, ngramOf({"a", "b"})), b);
    // One record for each of dictionaries 0 and 1 on the same node.
    EXPECT_EQ(b->properties.size(), 2u);
}

TEST(FindNgram, ByDictionary) {
    Node root;
    Node* b = addNgram(&root, 0, {"a", "b"});
    const auto ab = ngramOf({"a", "b"});
    EXPECT_EQ(findNgramOrNull(&root, 0, ab), b);
    // A negative id accepts a node whatever dictionary its records belong to, while id 1 below
    // finds the same path but no record of its own.
    EXPECT_EQ(findNgramOrNull(&root, -1, ab), b);
    EXPECT_EQ(findNgramOrNull(&root, 1, ab), nullptr);
    EXPECT_EQ(findNgram(&root, 0, ab), b);
    EXPECT_EQ(ngramError(&root, 1, ab), "No such ngram exists");
    EXPECT_EQ(findNgramOrNull(&root, 0, ngramOf({"a", "c"})), nullptr);
    EXPECT_EQ(findNgramOrNull(&root, 0, ngramOf({"b", "a"})), nullptr);
    // The path ends at b, which has no separator child, so a longer n-gram cannot be found.
    EXPECT_EQ(findNgramOrNull(&root, 0, ngramOf({"a", "b", "c"})), nullptr);
    // One word: the word's node with its (empty) record for the dictionary.
    EXPECT_EQ(findNgramOrNull(&root, 0, ngramOf({"a"})), root.findOrNull(clusters("a")));
}

TEST(FindNgram, InnerWordOfLongerNgramIsFoundWithoutNgramData) {
    Node root;
    addNgram(&root, 0, {"a", "b", "c"});
    // Insertion left an empty record on the inner word, and a record is all the lookup asks for.
    // Callers must therefore expect the n-gram properties to be absent on a node that was found.
    Node* b = findNgram(&root, 0, ngramOf({"a", "b"}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(wordAt(b), clusters("b"));
    try {
        b->properties.at(0).ngramProperties();
        FAIL() << "expected std::runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Ngram properties is not initialized");
    }
}

TEST(Ngrams, EmptyNgram) {
    Node root;
    const std::vector<UniString> empty;
    // There is no last word whose node could be returned, so the result is null and the trie stays
    // untouched.
    EXPECT_EQ(insertNgram(&root, 0, empty), nullptr);
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(findNgramOrNull(&root, 0, empty), nullptr);
    EXPECT_EQ(findNgramOrNull(&root, -1, empty), nullptr);
    EXPECT_EQ(ngramError(&root, 0, empty), "No such ngram exists");
    EXPECT_TRUE(findNgramIgnoringCase(&root, -1, empty).empty());
}

TEST(FindNgramIgnoringCase, FindsStoredCaseVariantsInOrder) {
    Node root;
    Node* theCat = addNgram(&root, 0, {"The", "cat"});
    Node* upper = addNgram(&root, 0, {"THE", "CAT"});
    Node* mixed = addNgram(&root, 1, {"the", "cAt"});
    Node* Cat = addNgram(&root, 0, {"The", "Cat"});
    addNgram(&root, 0, {"the", "dog"});
    addWord(&root, 0, "tHe");  // no continuation: not a candidate
    // Candidates in order The, THE, the; within "The" the variants in creation order.
    EXPECT_EQ(findNgramIgnoringCase(&root, 0, ngramOf({"the", "cat"})), (std::vector<Node*>{theCat, Cat, upper}));
    // The same typed words with a negative id also yield the node of dictionary 1. It comes last
    // because the t branch below the root was created after the T branch.
    EXPECT_EQ(findNgramIgnoringCase(&root, -1, ngramOf({"THE", "CAT"})),
              (std::vector<Node*>{theCat, Cat, upper, mixed}));
    EXPECT_EQ(findNgramIgnoringCase(&root, 1, ngramOf({"the", "cat"})), std::vector<Node*>{mixed});
    EXPECT_TRUE(findNgramIgnoringCase(&root, 2, ngramOf({"the", "cat"})).empty());
    EXPECT_TRUE(findNgramIgnoringCase(&root, 0, ngramOf({"the", "cow"})).empty());
    // Title-case digraphs are neither lower nor upper case: never matched.
    addNgram(&root, 0, {"\u01C5a", "b"});
    EXPECT_TRUE(findNgramIgnoringCase(&root, 0, ngramOf({"\u01C5a", "b"})).empty());
    Node* digraph = addNgram(&root, 0, {"\u01C6a", "b"});
    // The typed title-case form lowers to the stored U+01C6 and matches it, while the stored
    // title-case n-gram is still passed over.
    EXPECT_EQ(findNgramIgnoringCase(&root, 0, ngramOf({"\u01C5A", "B"})), std::vector<Node*>{digraph});
}

// The defaulted comparison lets whole vectors of reports be compared with EXPECT_EQ.
struct Reported {
    std::string words;
    int type;
    int64_t score;
    bool operator==(const Reported&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages, so a report
// prints as "a b/2/1" and not as raw bytes.
void PrintTo(const Reported& r, std::ostream* os) { *os << r.words << "/" << r.type << "/" << r.score; }

std::vector<Reported> ngramsOf(Node* root, signed char id, int lowest, int highest) {
    std::vector<Reported> out;
    forEachNgram(root, id, lowest, highest,
                 [&](std::span<const std::vector<std::string>> words, EntryType type, Node* node,
                     NgramEntryProperties* props) {
                     // The action must get the properties object stored in the node's record for
                     // this dictionary.
                     EXPECT_EQ(props, node->properties.at(id).ngram.get());
                     out.push_back({joined(words), type.value, props->absoluteScore});
                 });
    return out;
}

TEST(ForEachNgram, LevelsTypesAndContinuationOrder) {
    Node root;
    addNgram(&root, 0, {"a", "b"}, 1);
    addNgram(&root, 0, {"a", "b", "c"}, 2);
    addNgram(&root, 0, {"a", "c"}, 3);
    addWord(&root, 0, "a");
    addNgram(&root, 0, {"b", "a", "c", "d"}, 4);
    addNgram(&root, 1, {"a", "b"}, 5);
    Node* single = nodeOf(&root, "u");
    single->properties[0].ngramPropertiesOrCreate()->absoluteScore = 6;  // a one-word n-gram record

    // The type equals the number of words from two words up; the one-word record "u" is also given
    // type 2. The inner words of "b a c d" have empty records and so do not appear.
    const Reported ab{"a b", 2, 1}, abc{"a b c", 3, 2}, ac{"a c", 2, 3}, bacd{"b a c d", 4, 4}, u{"u", 2, 6};
    struct Case {
        int lowest, highest;
        std::vector<Reported> expected;
    };
    // Bounds apply to the level and not to the type: "u" has type 2 but is reported for 1..1 and
    // missing from 2..2. A zero bound yields nothing, even beside a negative one.
    const std::vector<Case> cases{
        {-1, -1, {ab, abc, ac, bacd, u}},
        {2, 2, {ab, ac}},
        {3, 3, {abc}},
        {4, 4, {bacd}},
        {1, 1, {u}},
        {0, 0, {}},
        {0, 5, {}},
        {-1, 0, {}},
        {3, 2, {}},
        {2, 9, {ab, abc, ac, bacd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + ".." + std::to_string(c.highest));
        EXPECT_EQ(ngramsOf(&root, 0, c.lowest, c.highest), c.expected);
    }
    EXPECT_EQ(ngramsOf(&root, 1, -1, -1), std::vector<Reported>{(Reported{"a b", 2, 5})});
    // Unlike in the lookups, a negative id is no wildcard here and matches no record.
    EXPECT_TRUE(ngramsOf(&root, -1, -1, -1).empty());
}

}  // namespace
}  // namespace zyn::nlp::testing
