// The writer leaves out the subtrees that hold no record of the dictionary being saved, by the
// trie's score bounds, when they are trusted. What it writes must be byte for byte what the
// whole walk writes: for a user dictionary sharing its trie with a larger base dictionary,
// with records the library made and records written through the public accessors (which are
// only left out again after a recalculation has made the bounds trusted).
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// What the whole walk writes: the bounds made untrusted by an accessor call.
std::string savedWithoutPruning(LatinDictionary& dictionary, Node* anyWordNode, signed char id) {
    anyWordNode->properties.at(id).wordProperties();
    EXPECT_FALSE(scoreBoundsTrusted(dictionary.root.get()));
    return saved(dictionary);
}

TEST(SaveWalk, LeavingOutOtherDictionariesSubtreesWritesTheSameBytes) {
    auto root = std::make_shared<Node>();
    LatinDictionary user(0, root);
    LatinDictionary base(1, root);
    loadText(user, header + "[words]\nzero\t0\nthe\t5\ncat\t3\nquiet\t0\th\n[ngrams]\n2,3\t4\n-2,2\t1\n-2,-2,2\t1\n"
                              "[shortcuts]\nbrb\tbe right back\n");
    std::string baseText = header + "[words]\n";
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) baseText += std::string{a, b, 's'} + "\t" + std::to_string(a * b % 97) + "\n";
    }
    baseText += "the\t40\ncat\t30\n[ngrams]\n1,2\t5\n677,678\t9\n678,677\t3\n[shortcuts]\nomw\ton my way\n";
    loadText(base, baseText);
    // A word below a control key, and an n-gram over a word the user dictionary holds no word
    // for, both written through the public routes, then recalculated.
    Node* control = root->findOrCreate("q")->findOrCreate("\x01")->findOrCreate("z");
    control->properties[0].wordPropertiesOrCreate()->absoluteScore = 7;
    algorithms::ngrams::insertNgram(root.get(), 0, ngramOf({"abs", "cat"}))->properties[0].ngramProperties()->absoluteScore = 2;
    Node* inner = root->findOrNull(clusters("zz"));
    ASSERT_NE(inner, nullptr);
    inner->findOrCreate("z")->properties[0].wordPropertiesOrCreate()->absoluteScore = 0;  // "zzz", score 0
    user.recalculateAllFrequencyScores();
    base.recalculateAllFrequencyScores();
    ASSERT_TRUE(scoreBoundsTrusted(root.get()));

    const std::string pruned = saved(user);
    const std::string prunedBase = saved(base);
    EXPECT_NE(pruned.find("q\x01z\t7\n"), std::string::npos) << pruned;
    EXPECT_NE(pruned.find("zzz\t0\n"), std::string::npos) << pruned;
    EXPECT_NE(pruned.find("brb\tbe right back\n"), std::string::npos) << pruned;
    EXPECT_EQ(pruned, savedWithoutPruning(user, root->findOrNull(clusters("the")), 0));
    EXPECT_EQ(prunedBase, saved(base));

    // Written directly after the recalculation, below a subtree of base words only: the
    // bounds are not trusted, so nothing is left out.
    Node* fresh = root->findOrNull(clusters("mk"))->findOrCreate("s")->findOrCreate("y");
    fresh->properties[0].wordPropertiesOrCreate()->absoluteScore = 11;
    const std::string afterDirectWrite = saved(user);
    EXPECT_NE(afterDirectWrite.find("mksy\t11\n"), std::string::npos) << afterDirectWrite;
    user.recalculateAllFrequencyScores();
    EXPECT_EQ(saved(user), afterDirectWrite);
}

}  // namespace
}  // namespace zyn::nlp::testing
