// The iterative walks and searches against plain recursive forms written straight from their
// definitions, on random small tries: same nodes, same words, same order.
#include <gtest/gtest.h>

#include <random>

#include "trie_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

using namespace algorithms;
using Entry = std::tuple<std::vector<UniString>, int, Node*, EntryProperties*>;

// forEachEntryInternal as a nested TrieNode::forEach per level.
void referenceEntries(Node* node, signed char id, int lowest, int highest, int level,
                      std::vector<UniString>& ngramBuffer, std::vector<Entry>& out) {
    // A zero bound rules out every level, and this check comes before the negative bounds are
    // considered, so 0..-1 reports nothing.
    if (lowest == 0 || highest == 0) return;
    std::vector<std::string> clusters;
    const std::string separator(ngramSeparator);
    // Passing the separator as a key to stop at keeps this walk within the words of one level.
    // What lies beyond it is left to the recursive call below.
    node->forEach(clusters, 0, std::span<const std::string>(&separator, 1),
                  [&](std::span<const std::string> word, Node* visited) {
                      auto record = visited->properties.find(id);
                      // A node without a record for this dictionary is not reported, and its
                      // continuations are skipped with it, even if they have records.
                      if (record == visited->properties.end()) return;
                      // Drops the words left over from deeper levels: after "a b c" the buffer has
                      // three words and must shrink to two before "a bb" is reported.
                      ngramBuffer.resize(static_cast<std::size_t>(level));
                      ngramBuffer[static_cast<std::size_t>(level) - 1].assign(word.begin(), word.end());
                      if (lowest < 0 || highest < 0 || (lowest <= level && level <= highest)) {
                          out.emplace_back(ngramBuffer, level, visited, &record->second);
                          // The walk ends at the highest level only where an entry was reported.
                          // For 3..2 no level is in range, so this return is not reached and the
                          // walk continues to the bottom without a report. A negative highest
                          // level never equals a level, so it sets no limit.
                          if (level == highest) return;
                      }
                      if (Node* separator = visited->findChild(ngramSeparator)) {
                          referenceEntries(separator, id, lowest, highest, level + 1, ngramBuffer, out);
                      }
                  });
}

// findWordIgnoringCase exactly as defined: the case forms computed for every child compared.
void referenceCaseSearch(Node* node, std::span<const std::string> word, std::size_t index, std::vector<Node*>& out) {
    // All clusters are matched; for an empty word this holds at once and the start node is the
    // result.
    if (index == word.size()) {
        out.push_back(node);
        return;
    }
    for (const auto& child : node->children) {
        // The case functions change their argument in place, so each form needs its own copy. A
        // cluster without case has two equal forms, and the single condition below still visits
        // the child only once.
        std::string lower = word[index], upper = word[index];
        str::lowercase(lower);
        str::uppercase(upper);
        if (child->key == lower || child->key == upper) referenceCaseSearch(child.get(), word, index + 1, out);
    }
}

std::vector<Node*> referenceNgramCaseSearch(Node* root, signed char id, const std::vector<UniString>& ngram) {
    std::vector<Node*> result;
    // The root plays the part of a separator for the first word: the search for each word starts
    // at the children of such a node.
    std::vector<Node*> candidates{root};
    for (std::size_t i = 0; i < ngram.size(); ++i) {
        std::vector<Node*> next;
        for (Node* candidate : candidates) {
            std::vector<Node*> found;
            referenceCaseSearch(candidate, ngram[i], 0, found);
            for (Node* node : found) {
                if (i + 1 == ngram.size()) {
                    // The dictionary is checked at the last word only. Inner words need just a
                    // separator child, whatever their records say.
                    if (id < 0 || node->properties.contains(id)) result.push_back(node);
                } else if (Node* separator = node->findChild(ngramSeparator)) {
                    next.push_back(separator);
                }
            }
        }
        // If no candidate had a continuation, the list is now empty and the remaining rounds add
        // nothing. An empty n-gram never enters the loop and gives an empty result.
        candidates = std::move(next);
    }
    return result;
}

// A reproducible trie: the seed fixes the sequence of std::mt19937, and the values are reduced
// with plain remainders, so a failing seed named in a trace builds the same trie again.
struct RandomTrie {
    std::mt19937 rng;
    Node root;
    std::vector<std::vector<UniString>> inserted;
    // Two ASCII letters and one accented letter in both cases, plus a title-case digraph that is
    // neither upper nor lower. So few clusters make shared prefixes and case variants frequent.
    const std::vector<std::string> alphabet{"a", "A", "b", "B", "\u00E9", "\u00C9", "\u01C5"};

    explicit RandomTrie(unsigned seed) : rng(seed) {
        for (int i = 0; i < 60; ++i) {
            // One to four words, stored for dictionary 0, 1 or 2 picked on the next line.
            auto ngram = randomNgram(1 + rng() % 4);
            const auto id = static_cast<signed char>(rng() % 3);
            Node* node = ngrams::insertNgram(&root, id, ngram);
            // Half of the one-word n-grams lose their n-gram properties but keep the record, so
            // the trie also has top-level entries without n-gram data.
            if (ngram.size() == 1 && rng() % 2 == 0) node->properties[id].removeNgramProperties();
            if (rng() % 3 == 0) node->properties[id].wordPropertiesOrCreate();
            // Moved away only here, because the size is still needed above.
            inserted.push_back(std::move(ngram));
        }
    }
    UniString randomWord() {
        // Mostly one to three clusters; now and then an empty word.
        UniString word(rng() % 10 == 0 ? 0 : 1 + rng() % 3);
        for (auto& cluster : word) cluster = alphabet[rng() % alphabet.size()];
        return word;
    }
    std::vector<UniString> randomNgram(std::size_t words) {
        std::vector<UniString> ngram;
        for (std::size_t i = 0; i < words; ++i) ngram.push_back(randomWord());
        return ngram;
    }
    // An inserted n-gram with each cluster's case flipped at random.
    std::vector<UniString> recased(std::vector<UniString> ngram) {
        for (auto& word : ngram) {
            for (auto& cluster : word) {
                // Either branch changes the title-case digraph into its upper or lower form, so a
                // recased n-gram contains none.
                if (rng() % 2 == 0) str::uppercase(cluster);
                else str::lowercase(cluster);
            }
        }
        return ngram;
    }
};

TEST(Oracle, EntryWalkMatchesNestedForEach) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomTrie trie(seed);
        // Ids 0 to 2 are those in use; -1 must give an empty list on both sides. Seven values for
        // each bound make 49 ranges per id, including zero, negative, reversed ones and a level 5
        // beyond the longest n-gram.
        for (signed char id = -1; id <= 2; ++id) {
            for (int lowest = -1; lowest <= 5; ++lowest) {
                for (int highest = -1; highest <= 5; ++highest) {
                    SCOPED_TRACE(::testing::Message() << "seed " << seed << " id " << int(id) << " levels "
                                                      << lowest << ".." << highest);
                    // Each side has its own buffer, so a word wrongly left in one cannot hide in
                    // the other.
                    std::vector<UniString> refBuffer, buffer;
                    std::vector<Entry> expected, actual;
                    referenceEntries(&trie.root, id, lowest, highest, 1, refBuffer, expected);
                    ranges::forEachEntryInternal(
                        &trie.root, id, lowest, highest, 1, buffer,
                        [&](std::span<const std::vector<std::string>> words, int level, Node* node,
                            EntryProperties* record) {
                            // The words are copied because the walk reuses its buffer for later
                            // entries. Node and record are compared as pointers, so equal text on
                            // another node would not pass.
                            actual.emplace_back(std::vector<UniString>(words.begin(), words.end()), level, node,
                                                record);
                        });
                    ASSERT_EQ(actual, expected);
                    std::vector<std::pair<std::string, int>> expectedNgrams, actualNgrams;
                    for (const auto& [words, level, node, record] : expected) {
                        // The n-gram walk must report exactly the entries that have n-gram
                        // properties, in the same order. Levels 1 and 2 both map to type 2, and
                        // higher levels to their own number.
                        if (record->ngram) expectedNgrams.emplace_back(joined(words), level >= 3 ? level : 2);
                    }
                    ngrams::forEachNgram(&trie.root, id, lowest, highest,
                                         [&](std::span<const std::vector<std::string>> words, EntryType type,
                                             Node*, NgramEntryProperties*) {
                                             actualNgrams.emplace_back(joined(words), type.value);
                                         });
                    ASSERT_EQ(actualNgrams, expectedNgrams);
                }
            }
        }
    }
}

TEST(Oracle, CaseSearchesMatchTheirDefinitions) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomTrie trie(seed);
        for (const auto& ngram : trie.inserted) {
            for (int variant = 0; variant < 3; ++variant) {
                // Variant 0 searches for the n-gram just as it was inserted, which keeps
                // title-case digraphs in the typed text; the other two flip the case of each
                // cluster at random.
                const auto typed = variant == 0 ? ngram : trie.recased(ngram);
                // Every word is looked up from the root, also one that was stored only as a
                // continuation. Often nothing matches then, and both sides must agree on the empty
                // result too.
                for (const auto& word : typed) {
                    std::vector<Node*> expected;
                    referenceCaseSearch(&trie.root, word, 0, expected);
                    ASSERT_EQ(words::findWordIgnoringCase(&trie.root, 0, word), expected);
                }
                for (signed char id = -1; id <= 2; ++id) {
                    ASSERT_EQ(ngrams::findNgramIgnoringCase(&trie.root, id, typed),
                              referenceNgramCaseSearch(&trie.root, id, typed));
                }
            }
        }
    }
}

}  // namespace
}  // namespace zyn::nlp::testing
