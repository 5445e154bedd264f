// Upper bounds of the scores below each trie node, which let a search leave out a subtree
// whose best possible entry could not make it into a full list of suggestions.
//
// A node's bounds cover the word and n-gram scores of its own records and of every record
// below it, except below a child keyed by the n-gram separator: a word search never enters
// the separator (nor any other control key), and an n-gram search walks one word level below
// a separator, so each level of the trie is bounded on its own. Bound 0 covers dictionary id
// 0 (the user dictionary); bound 1 covers every other id. Scores are clamped to [0, 2^32 - 1];
// the top value stands for "unknown", which never lets anything be left out. Every record
// counts at least 1 (an inner word of an n-gram and a shortcut too), so a bound of 0 also says
// that no record of its dictionaries lies at or below the node (above its separators): the
// dictionary writer leaves such subtrees out.
//
// The bounds only ever rise while records change (saving them from a walk back up on every
// lowering): a lowered or removed score leaves an upper bound that is still true, only less
// tight. The library raises them wherever it sets a score (loading, training, moving records
// between tries).
//
// Scores set by code outside the library are caught as well. Every public accessor that hands
// out writable properties (EntryProperties::wordProperties, ngramProperties,
// shortcutProperties and their OrCreate forms, and algorithms::ngrams::insertNgram, whose
// caller sets the n-gram's score) counts one direct score access in a process-wide counter. A
// trie's bounds are trusted only while no such access happened since they were last known to
// be exact: since the trie's empty root was constructed, or since recalculateScoreBounds, which
// recalculateAllFrequencyScores and recalculateFrequencyScores call when the bounds are not
// trusted. A search over a trie whose bounds are not trusted leaves no subtree out, so it
// returns the same list, only more slowly, until the next recalculation.
//
// The library's own writers hold a LibraryScoreWrites scope while they set scores and keep
// the bounds themselves, so loading, training and forgetting keep a trie's bounds trusted.
// Searches only read the counter and the trust table; they never write the trie.
//
// Not caught: a score written through a pointer kept from before the last recalculation, or
// properties set by assigning a record's unique_ptr members. Such code calls
// recalculateScoreBounds itself.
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

// The bound that a record's score contributes: clampedScoreBound, and at least 1.
constexpr uint32_t recordScoreBound(int64_t score) { return score >= 1 ? clampedScoreBound(score) : 1; }

// Makes the bounds of `node` and of its ancestors cover `score` (see recordScoreBound) for
// dictionary `id`. Walks up until a bound already covers it, or past a separator (whose
// parent does not count that subtree). Nothing for a null node. Called for every record the
// library creates (with score 0 for one without a score of its own).
void raiseScoreBound(TrieNode<>* node, signed char id, int64_t score);

// Sets every bound below and at `root` to the exact largest score it covers. A walk over the
// whole trie with an explicit stack, for tries whose records were written directly.
// Afterwards the bounds of the trie whose root is `root` are trusted.
void recalculateScoreBounds(TrieNode<>* root);

// Whether the bounds of the trie whose root is `root` are exact or covering as far as the
// library can tell: no direct score access happened since they were. False for a null root.
bool scoreBoundsTrusted(const TrieNode<>* root);

// Counts one direct score access (see above); nothing while this thread holds a
// LibraryScoreWrites scope.
void noteDirectScoreAccess() noexcept;

// Recalculates the bounds below `root` unless they are trusted.
void ensureScoreBoundsTrusted(TrieNode<>* root);

// A process-wide count of the events that may have changed the records of some trie: a direct
// score access (above), the end and start of every LibraryScoreWrites scope, a
// recalculateScoreBounds, a root created or destroyed, an entry's properties removed, and what
// other writers report through noteTrieChange (the session's changing calls, the frequency
// recalculations). Data derived from a trie's records (the ranker's per-context totals) stays
// valid while this count is unchanged. Like the bounds, it misses records written through
// pointers kept from before, or set by assigning a record's members; such code calls
// recalculateScoreBounds.
uint64_t trieChangeCount() noexcept;

// Counts one event for trieChangeCount.
void noteTrieChange() noexcept;

// While alive, the score accessors called on this thread count no direct access: for the
// library's own writers, which raise the bounds of every score they set. Nests.
class LibraryScoreWrites {
  public:
    LibraryScoreWrites() noexcept;
    ~LibraryScoreWrites();
    LibraryScoreWrites(const LibraryScoreWrites&) = delete;
    LibraryScoreWrites& operator=(const LibraryScoreWrites&) = delete;
};

// The nodes that TrieNode::forEach(buffer, 0, {ngramSeparator}, ...) reports below `root`, in
// its order, as far as they hold a record of dictionary `id`: `action(word, node, record)`.
// While the trie's bounds are trusted, a child whose bound for `id` is 0 (other than a control
// key) is left out with its subtree, since no record of `id` lies there above its separators;
// so a walk for a small dictionary in a trie shared with a large one visits about its own
// nodes.
void forEachRecordAboveSeparators(TrieNode<>* root, signed char id,
                                  const std::function<void(std::span<const std::string>, TrieNode<>*, EntryProperties&)>& action);

}  // namespace zyn::nlp
