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
//
// The templates are thin: each instantiation calls the library's compiled search (the
// version script exports the library's names, not the demangled names of function templates,
// which begin with their return type).
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/prediction/fuzzy_search_state.hpp"

namespace zyn::nlp {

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

namespace detail {

void fuzzySearchWords(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                      std::size_t row);
void fuzzySearchNgrams(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                       std::size_t row);
std::pair<WordEntryProperties, double> mergeWordProperties(TrieNode<>* node, EntryType entryType,
                                                           const std::vector<const LatinDictionary*>& dictionaries);

}  // namespace detail

template <class P>
void fuzzySearchRecursive(TrieNode<>* node, const RecursiveFuzzySearchParams& params,
                          RecursiveFuzzySearchState& state, std::size_t row) {
    static_assert(std::is_same_v<P, WordEntryProperties> || std::is_same_v<P, NgramEntryProperties>);
    if constexpr (std::is_same_v<P, WordEntryProperties>) {
        detail::fuzzySearchWords(node, params, state, row);
    } else {
        detail::fuzzySearchNgrams(node, params, state, row);
    }
}

template <class P>
std::pair<P, double> mergeProperties(TrieNode<>* node, EntryType entryType,
                                     const std::vector<const LatinDictionary*>& dictionaries) {
    static_assert(std::is_same_v<P, WordEntryProperties>);
    return detail::mergeWordProperties(node, entryType, dictionaries);
}

}  // namespace zyn::nlp
