// The fuzzy search over the trie and a base dictionary's image side by side: the walk of
// fuzzy_search.hpp over the positions of nlp/storage/storage_view.hpp. Not part of the public
// interface.
#pragma once

#include "nlp/prediction/fuzzy_search_state.hpp"
#include "nlp/storage/storage_view.hpp"

namespace zyn::nlp::detail {

// The word search and the n-gram search from `start` at depth 0. A continuation walk's `view`
// carries its context's table; `wordView` is the view of word walks, through which the words a
// continuation walk predicts are looked up.
void fuzzySearchWordsMerged(const storage::View& view, const storage::Position& start,
                            const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state);
void fuzzySearchNgramsMerged(const storage::View& view, const storage::View& wordView, const storage::Position& start,
                             const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state);

}  // namespace zyn::nlp::detail
