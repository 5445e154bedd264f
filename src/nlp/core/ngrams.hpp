// N-grams in the shared trie: the path of the first word, a child keyed ngramSeparator, the
// path of the next word, and so on; the node ending the last word holds the n-gram's
// properties under the dictionary's id, and each inner word node holds a (possibly empty)
// record for that id. A negative id in the lookups stands for any dictionary.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"

namespace zyn::nlp::algorithms::ngrams {

// Lays the n-gram into the trie and makes sure its last node's record has n-gram properties
// (zero score when new). Returns that node; null for an empty n-gram.
TrieNode<>* insertNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram);

// The node of the last word when the n-gram's path exists and that node has a record for `id`
// (of any kind); null otherwise.
TrieNode<>* findNgramOrNull(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram);

// As findNgramOrNull; throws std::out_of_range "No such ngram exists" instead of null.
TrieNode<>* findNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram);

// The last-word nodes of every stored n-gram matching with each cluster in lower or upper case.
std::vector<TrieNode<>*> findNgramIgnoringCase(TrieNode<>* node, signed char id,
                                               std::span<const std::vector<std::string>> ngram);

// N-grams of dictionary `id` with `lowest` to `highest` words (every length when either is
// negative, none when either is 0), each directly followed by its continuations; the bounds
// work as in ranges::forEachEntryInternal. The entry type is the number of words, 2 for a
// record with n-gram properties on a plain word node.
void forEachNgram(TrieNode<>* node, signed char id, int lowest, int highest,
                  const std::function<void(std::span<const std::vector<std::string>>, EntryType, TrieNode<>*,
                                           NgramEntryProperties*)>& action);

}  // namespace zyn::nlp::algorithms::ngrams
