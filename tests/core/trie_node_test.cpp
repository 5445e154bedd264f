/*
 * Exercises the trie node's child lookup, path lookup and walk, then the record a node keeps per
 * dictionary id, and the ordering of entry types. Every test builds its own root or record on the
 * stack, so none depends on another or on the order they run in. Longer paths go through the
 * fixture helpers, which create missing nodes on the way.
 */
#include <gtest/gtest.h>

#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

TEST(TrieNode, FindOrCreateReturnsTheSameChildAndKeepsCaseApart) {
    Node root;
    Node* a = root.findOrCreate("a");
    EXPECT_EQ(root.findOrCreate("a"), a);
    Node* upper = root.findOrCreate("A");
    EXPECT_NE(upper, a);
    // Two children after three calls: the repeated "a" added nothing.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(a->parent, &root);
    EXPECT_EQ(a->key, "a");
    EXPECT_TRUE(a->properties.empty());
    EXPECT_TRUE(a->children.empty());
}

TEST(TrieNode, FindThrowsNoSuchKey) {
    Node root;
    try {
        root.find("x");
        FAIL() << "expected std::out_of_range";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No such key");
    }
    Node* x = root.findOrCreate("x");
    EXPECT_EQ(root.find("x"), x);
}

TEST(TrieNode, FindOrNullFollowsClusters) {
    Node root;
    Node* abc = nodeOf(&root, "abc");
    EXPECT_EQ(root.findOrNull(clusters("abc")), abc);
    // An empty path takes no step and ends at the root, so a non-null result alone does not mean a
    // word was found.
    EXPECT_EQ(root.findOrNull(UniString{}), &root);
    EXPECT_EQ(root.findOrNull(clusters("xbc")), nullptr);
    EXPECT_EQ(root.findOrNull(clusters("abcd")), nullptr);
}

TEST(TrieNode, ForEachIsPreOrderAndSkipsExcludedSubtrees) {
    Node root;
    addWord(&root, 0, "abc");
    addWord(&root, 0, "ab");
    addWord(&root, 0, "b");
    addNgram(&root, 0, {"ab", "x"});
    std::vector<std::string> seen;
    std::vector<std::string> buffer;
    auto record = [&](std::span<const std::string> word, Node*) { seen.push_back(joined(word)); };
    // The walk passes through "a" without reporting it, as it holds no record for id 0. "ab" comes
    // before "abc" although it was added later, because a node precedes its children.
    root.forEach(buffer, 0, {}, record);
    // Creation order: a, b (under a), c, separator; the separator subtree holds x.
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "abc", "ab\x1Ex", "b"}));
    seen.clear();
    const std::string separator(ngramSeparator);
    // Excluding the separator key drops everything below it, so "x" goes too. The span only views
    // `separator`, which must outlive the call.
    root.forEach(buffer, 0, std::span<const std::string>(&separator, 1), record);
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "abc", "b"}));
}

TEST(EntryProperties, MissingKindsThrowTheirMessages) {
    EntryProperties record;
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::runtime_error& e) {
            // Copied into a string because the text of what() ends with the exception.
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(message([&] { record.wordProperties(); }), "Word properties is not initialized");
    EXPECT_EQ(message([&] { record.ngramProperties(); }), "Ngram properties is not initialized");
    EXPECT_EQ(message([&] { record.shortcutProperties(); }), "Shortcut properties is not initialized");

    ShortcutEntryProperties* shortcut = record.shortcutPropertiesOrCreate();
    EXPECT_EQ(shortcut->expansion, "");
    EXPECT_EQ(shortcut->absoluteScore, 0);
    EXPECT_EQ(record.shortcutPropertiesOrCreate(), shortcut);
    EXPECT_EQ(record.shortcutProperties(), shortcut);
    // The record owns the entry, so `shortcut` must not be dereferenced after this.
    record.removeShortcutProperties();
    EXPECT_EQ(record.shortcut, nullptr);
}

TEST(EntryType, ComparesItsValue) {
    EXPECT_EQ(EntryType(2), EntryType(2));
    EXPECT_NE(EntryType(1), EntryType(-1));
    // The value compares as signed: -1 sorts before 1.
    EXPECT_LT(EntryType(-1), EntryType(1));
}

}  // namespace
}  // namespace zyn::nlp::testing
