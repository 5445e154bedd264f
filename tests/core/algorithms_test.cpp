/*
 * Checks the walks and lookups over a trie in which nodes hold one character cluster and keep a
 * separate record per dictionary id. Each test builds a small trie with the fixture's helpers,
 * runs one walk or search, and flattens what it reports into strings or node pointers. Those lists
 * are compared in order, so child creation order and depth-first order are part of what is tested.
 * Continuations of an n-gram hang below a separator child of the preceding word's node, which is
 * why the word walks must stop there while the entry walk goes through.
 */
#include <gtest/gtest.h>

#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

using algorithms::other::wordAt;
using algorithms::ranges::forEachEntryInternal;
using algorithms::shortcuts::forEachShortcut;
using algorithms::words::findWordIgnoringCase;

// "then" is added first but "the" is reported first, because its last node is an ancestor of the n
// in "then". "they" has a record only in dictionary 1, and dictionary 2 has no records, so its
// list is empty.
TEST(ForEachWord, PreOrderAndOnlyTheDictionarysWords) {
    Node root;
    addWord(&root, 0, "then");
    addWord(&root, 0, "the");
    addWord(&root, 1, "they");
    addWord(&root, 1, "the");
    addWord(&root, 0, "a");
    EXPECT_EQ(wordsOf(&root, 0), (std::vector<std::string>{"the", "then", "a"}));
    EXPECT_EQ(wordsOf(&root, 1), (std::vector<std::string>{"the", "they"}));
    EXPECT_TRUE(wordsOf(&root, 2).empty());
}

TEST(ForEachWord, SkipsRecordsWithoutWordPropertiesAndNgramContinuations) {
    Node root;
    addNgram(&root, 0, {"a", "b"});       // a gets an empty record, b lies past a separator
    // The n-gram above already made a record for a; this adds word properties to it, which turns a
    // into the one node the walk may report.
    addWord(&root, 0, "a");
    addNgram(&root, 0, {"c", "d"});       // c holds no word properties
    nodeOf(&root, "e")->properties[0].ngramPropertiesOrCreate();  // only n-gram properties
    addShortcut(&root, 0, "f", "fine");  // only shortcut properties
    std::vector<std::pair<std::string, Node*>> seen;
    algorithms::words::forEachWord(&root, 0, [&](std::span<const std::string> word, Node* node, WordEntryProperties* props) {
        // Pointer equality shows that the action gets the properties object owned by the node's
        // record and not a copy, so changes made through it reach the trie.
        EXPECT_EQ(props, node->properties.at(0).word.get());
        seen.emplace_back(joined(word), node);
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "a");
    EXPECT_EQ(seen[0].second, root.findOrNull(clusters("a")));
}

// "o" is added after "omw" yet comes first, being its ancestor. "om" has a word but no shortcut,
// and "omg" belongs to dictionary 1, so neither appears.
TEST(ForEachShortcut, ReportsShortcutsInPreOrder) {
    Node root;
    addShortcut(&root, 0, "omw", "on my way");
    addWord(&root, 0, "om");
    addShortcut(&root, 0, "o", "oh");
    addShortcut(&root, 1, "omg", "oh my god");
    std::vector<std::string> seen;
    forEachShortcut(&root, 0, [&](std::span<const std::string> word, Node*, ShortcutEntryProperties* shortcut) {
        seen.push_back(joined(word) + "=" + shortcut->expansion);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"o=oh", "omw=on my way"}));
}

TEST(ForEachWord, EmptyActionThrowsAtTheFirstWord) {
    Node root;
    std::function<void(std::span<const std::string>, Node*, WordEntryProperties*)> empty;
    // An empty std::function throws only when it is called, and a trie without words gives no
    // reason to call it.
    EXPECT_NO_THROW(algorithms::words::forEachWord(&root, 0, empty));
    addWord(&root, 0, "a");
    EXPECT_THROW(algorithms::words::forEachWord(&root, 0, empty), std::bad_function_call);
}

// Joined words of the nodes that findWordIgnoringCase returns, in order.
std::vector<std::string> caseVariants(Node* root, const std::string& typed) {
    std::vector<std::string> out;
    for (Node* node : findWordIgnoringCase(root, 0, clusters(typed))) out.push_back(joined(wordAt(node)));
    return out;
}

TEST(FindWordIgnoringCase, FindsEachClusterInLowerOrUpperCase) {
    Node root;
    // Creation order decides the result: below "h" the child e exists before E, but below "H" the
    // child E comes from "HELLO" before e from "Hello". Hence "HELLO" precedes "Hello" in the
    // expected list. The nodes have no records at all, so a match rests on the keys alone.
    for (const char* word : {"hello", "HELLO", "Hello", "hELLO", "help", "hellO", "Hellp"}) nodeOf(&root, word);
    // Depth-first, children in creation order.
    const std::vector<std::string> expected{"hello", "hellO", "hELLO", "HELLO", "Hello"};
    EXPECT_EQ(caseVariants(&root, "hello"), expected);
    EXPECT_EQ(caseVariants(&root, "HeLlO"), expected);
    EXPECT_EQ(caseVariants(&root, "hellp"), (std::vector<std::string>{"Hellp"}));
    EXPECT_TRUE(caseVariants(&root, "hallo").empty());
    // Nodes are returned whether or not they hold a record: the prefix node "hel" has none.
    EXPECT_EQ(caseVariants(&root, "HEL"), (std::vector<std::string>{"hel", "hEL", "HEL", "Hel"}));
}

TEST(FindWordIgnoringCase, TitleCaseDigraphIsNotFound) {
    Node root;
    // U+01C4 DŽ (upper), U+01C5 Dž (title), U+01C6 dž (lower).
    Node* upper = nodeOf(&root, "\u01C4a");
    Node* title = nodeOf(&root, "\u01C5a");
    Node* lower = nodeOf(&root, "\u01C6a");
    const std::vector<Node*> expected{upper, lower};
    // The typed cluster is turned into its upper and lower forms and these are compared with the
    // stored keys. Even a typed title-case form therefore yields the two other nodes, in creation
    // order.
    for (const char* typed : {"\u01C4a", "\u01C5a", "\u01C6a", "\u01C5A"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(findWordIgnoringCase(&root, 0, clusters(typed)), expected);
    }
    EXPECT_NE(title, nullptr);
}

TEST(FindWordIgnoringCase, EmptyWordAndIndexForm) {
    Node root;
    Node* ab = nodeOf(&root, "ab");
    Node* aB = nodeOf(&root, "aB");
    // With no cluster left to match, the starting node itself is the result.
    EXPECT_EQ(findWordIgnoringCase(&root, 0, UniString{}), std::vector<Node*>{&root});
    // The index form appends to the output and starts at the given cluster.
    std::vector<Node*> output{&root};
    // Index 1 skips the x of "xb", so only b is matched against the children of "a". The root
    // already in the output must stay in front of the two new nodes.
    findWordIgnoringCase(root.findOrNull(clusters("a")), 3, clusters("xb"), 1, output);
    EXPECT_EQ(output, (std::vector<Node*>{&root, ab, aB}));
    output.clear();
    // Index 2 equals the length of "xb", so this is the empty case again and the start node is
    // returned.
    findWordIgnoringCase(ab, 0, clusters("xb"), 2, output);
    EXPECT_EQ(output, std::vector<Node*>{ab});
}

// Fixture for the entry walk: words, n-grams and continuations in two dictionaries.
struct EntryTrie {
    Node root;
    EntryTrie() {
        addWord(&root, 0, "a");
        addNgram(&root, 0, {"a", "b"});
        addNgram(&root, 0, {"a", "b", "c"});
        addNgram(&root, 0, {"a", "bb"});
        addWord(&root, 0, "ab");
        addNgram(&root, 1, {"a", "z"});
        addNgram(&root, 0, {"x", "y", "z", "w"});
        addShortcut(&root, 0, "s", "short");
    }
    // Renders each report as "level:words" and checks on the way that the buffer holds exactly one
    // word per level, that the record is the one stored in the node, and that the last word is the
    // one the node spells.
    std::vector<std::string> entries(signed char id, int lowest, int highest) {
        std::vector<std::string> out;
        std::vector<std::vector<std::string>> buffer;
        forEachEntryInternal(&root, id, lowest, highest, 1, buffer,
                             [&](std::span<const std::vector<std::string>> words, int level, Node* node,
                                 EntryProperties* record) {
                                 EXPECT_EQ(static_cast<int>(words.size()), level);
                                 EXPECT_EQ(record, &node->properties.at(id));
                                 EXPECT_EQ(wordAt(node), words.back());
                                 out.push_back(std::to_string(level) + ":" + joined(words));
                             });
        return out;
    }
};

TEST(ForEachEntryInternal, LevelBounds) {
    EntryTrie trie;
    // Continuations of a word come before longer words that share its clusters: "a b c" precedes
    // "a bb", and all of them precede "ab". Records without word properties count too, such as "x"
    // and "s".
    const std::vector<std::string> all{"1:a", "2:a b", "3:a b c", "2:a bb", "1:ab", "1:x", "2:x y",
                                       "3:x y z", "4:x y z w", "1:s"};
    struct Case {
        int lowest, highest;
        std::vector<std::string> expected;
    };
    // A zero bound wins over a negative one, so 0..-1 reports nothing while 3..-1 reports
    // everything. A highest level beyond the deepest entry, as in 4..9, is no error.
    const std::vector<Case> cases{
        {-1, -1, all},
        // A negative bound reports every level, but a positive highest level still ends the
        // walk below it.
        {-1, 2, {"1:a", "2:a b", "2:a bb", "1:ab", "1:x", "2:x y", "1:s"}},
        {3, -1, all},
        {0, 3, {}},
        {2, 0, {}},
        {0, -1, {}},
        {1, 1, {"1:a", "1:ab", "1:x", "1:s"}},
        {2, 2, {"2:a b", "2:a bb", "2:x y"}},
        {3, 3, {"3:a b c", "3:x y z"}},
        {2, 3, {"2:a b", "3:a b c", "2:a bb", "2:x y", "3:x y z"}},
        {4, 9, {"4:x y z w"}},
        {3, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lowest) + ".." + std::to_string(c.highest));
        EXPECT_EQ(trie.entries(0, c.lowest, c.highest), c.expected);
    }
    EXPECT_EQ(trie.entries(1, -1, -1), (std::vector<std::string>{"1:a", "2:a z"}));
    // A negative id is no wildcard in this walk; it is looked up like other ids and no record has
    // it.
    EXPECT_TRUE(trie.entries(-1, -1, -1).empty());
}

TEST(ForEachEntryInternal, NodeWithoutRecordHidesItsContinuations) {
    Node root;
    // The continuation below "q" belongs to dictionary 0 but q's own record is dictionary 1's.
    Node* q = nodeOf(&root, "q");
    // Indexing the map is enough to insert an empty record, here for dictionary 1 only. The walk
    // for dictionary 0 finds none at q and so never passes the separator to reach r.
    q->properties[1];
    Node* r = q->findOrCreate(ngramSeparator)->findOrCreate("r");
    r->properties[0].ngramPropertiesOrCreate();
    std::vector<std::vector<std::string>> buffer;
    int calls = 0;
    forEachEntryInternal(&root, 0, -1, -1, 1, buffer,
                         [&](std::span<const std::vector<std::string>>, int, Node*, EntryProperties*) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ForEachEntryInternal, EmptyActionThrowsOnlyWhenCalled) {
    // With L > H nothing is reported, but the walk still goes through every level: an
    // action that throws is never called.
    EntryTrie trie;
    std::vector<std::vector<std::string>> buffer;
    EXPECT_NO_THROW(forEachEntryInternal(&trie.root, 0, 5, 4, 1, buffer, {}));
    // The fixture's "x y z w" is at level 4, so this range has one entry to report and the empty
    // action gets called.
    EXPECT_THROW(forEachEntryInternal(&trie.root, 0, 4, 4, 1, buffer, {}), std::bad_function_call);
}

TEST(WordAt, StopsAtControlKeys) {
    Node root;
    // The returned node is that of the last cluster, c. Its parent is the node of b, and the
    // parent of that is the separator, which the last check relies on.
    Node* b = addNgram(&root, 0, {"a", "bc"});
    EXPECT_EQ(wordAt(b), clusters("bc"));
    EXPECT_EQ(wordAt(root.findOrNull(clusters("a"))), clusters("a"));
    EXPECT_TRUE(wordAt(&root).empty());
    EXPECT_TRUE(wordAt(nullptr).empty());
    Node* start = addNgram(&root, 0, {"\x02", "x"});
    EXPECT_EQ(wordAt(start), clusters("x"));
    EXPECT_TRUE(wordAt(root.findOrNull(UniString{std::string(ngramStartToken)})).empty());
    EXPECT_TRUE(wordAt(b->parent->parent).empty());  // the separator node itself
}

}  // namespace
}  // namespace zyn::nlp::testing
