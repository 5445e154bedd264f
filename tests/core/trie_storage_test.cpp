// The load-time child index and the trie storage: the index must find and append children
// exactly as TrieNode::findOrCreate does, also for wide nodes made before it existed; tries
// built, grown and torn down on several threads at once, and torn down on another thread
// than the one that built them, must keep every node, record and child order intact.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nlp/core/child_index.hpp"
#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// Child keys in order, for comparing two tries built the two ways.
std::vector<std::string> childKeys(const Node& node) {
    std::vector<std::string> keys;
    for (const auto& child : node.children) keys.push_back(child->key);
    return keys;
}

TEST(ChildIndex, FindsAndAppendsChildrenAsFindOrCreateDoes) {
    struct Case {
        const char* name;
        std::vector<std::string> before;  // children made before the index, in order
        std::vector<std::string> lookups;
    };
    const std::vector<Case> cases = {
        {"narrow node growing wide", {}, {"a", "b", "a", "c", "d", "b", "e", "é", "é", "a"}},
        {"wide node made before the index",
         {"k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "ü", "\x1E"},
         {"t", "\x1E", "x", "k", "ü", "x", "y", "m"}},
        {"keys that differ in length only", {"a", "aa", "aaa"}, {"aaaa", "aa", "a", "aaa", "aaaaa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node plain;
        Node indexed;
        for (const std::string& key : c.before) {
            plain.findOrCreate(key);
            indexed.findOrCreate(key);
        }
        detail::ChildIndex index;
        for (const std::string& key : c.lookups) {
            Node* expected = plain.findOrCreate(key);
            Node* found = index.findOrCreate(&indexed, key);
            ASSERT_EQ(found->key, expected->key);
            ASSERT_EQ(found->parent, &indexed);
            ASSERT_EQ(found, indexed.findChild(key));
            ASSERT_EQ(childKeys(indexed), childKeys(plain));
        }
    }
}

TEST(ChildIndex, ReturnsTheFirstOfChildrenWithEqualKeys) {
    // Children pushed directly may repeat a key; findChild finds the first, and so must the index.
    Node root;
    for (const char* key : {"a", "b", "c", "b", "d"}) root.children.push_back(std::make_unique<Node>(key, &root));
    detail::ChildIndex index;
    EXPECT_EQ(index.findOrCreate(&root, "b"), root.children[1].get());
    EXPECT_EQ(root.children.size(), 5u);
}

// A trie of `words` words spelled from `seed`, each with a word record and a bigram to the next.
std::shared_ptr<Node> builtTrie(int seed, int words) {
    auto root = std::make_shared<Node>();
    for (int i = 0; i < words; ++i) {
        const std::string word = "w" + std::to_string(seed) + "x" + std::to_string(i);
        Node* node = nodeOf(root.get(), word.c_str());
        node->properties[1].wordPropertiesOrCreate()->absoluteScore = i;
        const std::string next = "w" + std::to_string(seed) + "x" + std::to_string(i + 1);
        algorithms::ngrams::insertNgram(root.get(), 1, ngramOf({word.c_str(), next.c_str()}))
            ->properties[1]
            .ngramProperties()
            ->absoluteScore = i + 1;
    }
    return root;
}

void expectTrie(const Node& root, int seed, int words) {
    for (int i = 0; i < words; ++i) {
        const std::string word = "w" + std::to_string(seed) + "x" + std::to_string(i);
        Node* node = const_cast<Node&>(root).findOrNull(clusters(word));
        ASSERT_NE(node, nullptr) << word;
        ASSERT_EQ(node->properties.at(1).word->absoluteScore, i);
        const std::string next = "w" + std::to_string(seed) + "x" + std::to_string(i + 1);
        Node* bigram = algorithms::ngrams::findNgramOrNull(const_cast<Node*>(&root), 1, ngramOf({word.c_str(), next.c_str()}));
        ASSERT_NE(bigram, nullptr) << word;
        ASSERT_EQ(bigram->properties.at(1).ngram->absoluteScore, i + 1);
    }
}

TEST(TrieStorage, TriesBuiltAndTornDownOnSeveralThreadsStayIntact) {
    constexpr int words = 4000;  // some chunks' worth of nodes per trie
    std::vector<std::shared_ptr<Node>> built(4);
    std::vector<std::thread> builders;
    for (int t = 0; t < 4; ++t) {
        builders.emplace_back([t, &built] {
            // Each thread also builds and drops tries of its own between the kept ones.
            for (int round = 0; round < 3; ++round) builtTrie(100 + t, words / 4).reset();
            built[static_cast<std::size_t>(t)] = builtTrie(t, words);
        });
    }
    for (auto& builder : builders) builder.join();
    for (int t = 0; t < 4; ++t) expectTrie(*built[static_cast<std::size_t>(t)], t, words);

    // Torn down on other threads while the main thread keeps growing another trie.
    std::vector<std::thread> destroyers;
    for (int t = 0; t < 4; ++t) destroyers.emplace_back([&built, t] { built[static_cast<std::size_t>(t)].reset(); });
    auto kept = builtTrie(9, words);
    for (auto& destroyer : destroyers) destroyer.join();
    expectTrie(*kept, 9, words);
}

}  // namespace
}  // namespace zyn::nlp::testing
