// Upper bounds of the scores below each trie node, which let a search leave out a subtree
// whose best possible entry could not make it into a full list of suggestions.
//
// A node's bounds cover the word and n-gram scores of its own records and of every record
// below it, except below a child keyed by a control key: a word search never enters the
// n-gram separator, and an n-gram search walks one word level below a separator, so each
// level of the trie is bounded on its own. Bound 0 covers dictionary id 0 (the user
// dictionary); bound 1 covers every other id. Scores are clamped to [0, 2^32 - 1]; the top
// value stands for "unknown", which never lets anything be left out.
//
// The bounds only ever rise while records change (saving them from a walk back up on every
// lowering): a lowered or removed score leaves an upper bound that is still true, only less
// tight. The library raises them wherever it sets a score (loading, training, moving records
// between tries). Code that writes a score into a record directly must call raiseScoreBound
// for it, or recalculateScoreBounds once afterwards, or searches may leave out its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "nlp/core/trie_node.hpp"

namespace zyn::nlp {

inline constexpr uint32_t unknownScoreBound = std::numeric_limits<uint32_t>::max();

// Which of a node's two bounds covers the records of dictionary `id`.
constexpr std::size_t scoreBoundSlot(signed char id) { return id == 0 ? 0 : 1; }

// The bound that a score of any int64 value contributes: negative scores count as 0, scores
// from 2^32 - 1 up as unknown.
constexpr uint32_t clampedScoreBound(int64_t score) {
    if (score <= 0) return 0;
    if (score >= static_cast<int64_t>(unknownScoreBound)) return unknownScoreBound;
    return static_cast<uint32_t>(score);
}

// Makes the bounds of `node` and of its ancestors cover `score` for dictionary `id`. Walks up
// until a bound already covers it, or past the child of a control key (whose parent does not
// count that subtree). Nothing for a null node.
void raiseScoreBound(TrieNode<>* node, signed char id, int64_t score);

// Sets every bound below and at `root` to the exact largest score it covers. A walk over the
// whole trie with an explicit stack, for tries whose records were written directly.
void recalculateScoreBounds(TrieNode<>* root);

}  // namespace zyn::nlp
