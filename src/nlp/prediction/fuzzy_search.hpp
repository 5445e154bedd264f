// The fuzzy search over the shared trie: a depth-first walk that keeps the distance state of
// RecursiveFuzzySearchState up to date, scores every node within the cost budget of the typed
// word and offers it to the request's collector.
//
// The walk keeps its path on an explicit heap stack, so a path of any depth (a pasted token of
// 100,000 graphemes is one word) costs heap, not call stack. Nodes are visited in pre-order,
// children in their stored order; candidates are offered in that order.
//
// Thread safety: reads the trie, the dictionaries and the weights; writes only the state and
// the collector of its own prediction.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"
#include "nlp/prediction/fuzzy_search_state.hpp"

namespace zyn::nlp {

class LatinDictionary;

// Offers every qualifying node of the subtree of `node` to params.results. `row` is the depth
// of `node` below the start node of the search (0 for the start node itself).
// REQUIRES: the state's rows 0..row describe the path from the start node to `node`.
// Afterwards rows 0..row are unchanged; deeper rows are scratch.
// P is WordEntryProperties (a word search from the root) or NgramEntryProperties (the next
// word of an n-gram, from the separator child of a context node).
template <class P>
void fuzzySearchRecursive(TrieNode<>* node, const RecursiveFuzzySearchParams& params,
                          RecursiveFuzzySearchState& state, std::size_t row);

// The word properties that the listed dictionaries hold for `node`, combined: scores summed,
// flags OR-ed, wordId 0; and the mean frequency over the dictionaries holding any entry for
// the node (0 when none does).
template <class P>
std::pair<P, double> mergeProperties(TrieNode<>* node, EntryType entryType,
                                     const std::vector<const LatinDictionary*>& dictionaries);

extern template void fuzzySearchRecursive<WordEntryProperties>(TrieNode<>*, const RecursiveFuzzySearchParams&,
                                                               RecursiveFuzzySearchState&, std::size_t);
extern template void fuzzySearchRecursive<NgramEntryProperties>(TrieNode<>*, const RecursiveFuzzySearchParams&,
                                                                RecursiveFuzzySearchState&, std::size_t);
extern template std::pair<WordEntryProperties, double> mergeProperties<WordEntryProperties>(
    TrieNode<>*, EntryType, const std::vector<const LatinDictionary*>&);

}  // namespace zyn::nlp
