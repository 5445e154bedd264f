// The noisy-channel ranking of suggestions and corrections: the search proposes candidates,
// and each is scored from plain inputs as
//     log P(typed | candidate) + lmWeight * log P(candidate | previous words)
// with an error model of touch typing (TouchErrorModel) and a stupid back-off language model
// over the dictionaries' n-grams and words (BackoffLanguageModel). The models know nothing of
// the search; their parameters come from the configuration (RankingWeights).
//
// Thread safety: each object belongs to one request; they only read the trie and dictionaries.
// What the ranking keeps between requests (context totals, folded keys near the root, lowercase
// forms of keys) is kept per thread and dropped whenever trieChangeCount() has moved on, so
// requests on any number of threads need no lock of their own.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/prediction/fuzzy_search_state.hpp"
#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/ranking/backoff_language_model.hpp"
#include "nlp/ranking/ranking_weights.hpp"
#include "nlp/ranking/touch_error_model.hpp"
#include "nlp/storage/storage_view.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

// Typed words longer than this many graphemes are left in the search's order: touch slips
// are made on words, and the alignment costs typed length times candidate length.
inline constexpr std::size_t maxRankedLength = 48;

// Follows `text` from `from`, taking at each step the child whose key is the longest prefix of
// what is left (keys are grapheme clusters, so the path's keys are found again); appends the
// keys taken to `keys`. Null when the text leaves the trie; control keys are never taken.
TrieNode<>* followText(TrieNode<>* from, std::string_view text, std::vector<const std::string*>& keys);

// followText over the trie and an image side by side: neither side when the text leaves both.
storage::Position followText(const storage::View& view, const storage::Position& from, std::string_view text,
                             std::vector<const std::string*>& keys);

// Appends to `texts` the words of the listed dictionaries (texts not in it yet) that one touch
// edit away from the typed graphemes: one grapheme substituted, missing, extra, or two
// neighbours swapped; letters compare ignoring case and cost no edit, so that `i` finds `I`
// and `im` finds `I'm`. A walk of the trie with an explicit stack, at most n + 1 deep.
void collectOneEditWords(TrieNode<>* root, std::span<const std::string> typed,
                         const std::vector<const LatinDictionary*>& dictionaries, std::vector<std::string>& texts);

// collectOneEditWords over the trie and an image side by side, from `root` (a word walk's root
// position).
void collectOneEditWords(const storage::View& view, const storage::Position& root, std::span<const std::string> typed,
                         const std::vector<const LatinDictionary*>& dictionaries, std::vector<std::string>& texts);

// The prediction step with the ranking on: asks the search (predictWordInternal) for a larger
// pool into a collector of its own, adds the words one edit away (the search prefers
// completions of short words to their corrections) and the back-off model's most frequent
// continuations of the typed letters, scores them all and inserts the best
// params.flags.suggestionLimit() into params.results, with the posterior of each among all
// scored as its confidence (in (0, 1]; the shortcuts of the typed word keep 1). With nothing
// typed, the most frequent words join too, so that a context the dictionaries do not know
// still predicts. The first candidate is eligible for auto-commit as docs/ranking.md says.
void rankPredictions(std::span<const UniString> words, const RecursiveFuzzySearchParams& params,
                     const RankingWeights& weights);

}  // namespace zyn::nlp::ranking
