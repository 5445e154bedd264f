// The ranking's own search for candidates: a best-first walk over the trie and the consulted
// base dictionary's image (nlp/storage/storage_view.hpp), ordered by what the ranking's model
// can still give a path, that stops as soon as no open path can beat the last kept candidate.
//
// The model is the ranking's: the score of a word w for the typed graphemes t after the context
// c is log P(t | w) (TouchErrorModel's alignment, with its completion term where completions are
// asked for) + lmWeight * log P(w | c) (BackoffLanguageModel) + typedWordBonus when w is t. A
// path p of the trie carries the alignment's last columns, so each step costs one column of
// the typed length; what any word below p can still score is bounded above by
//   - the best cell of p's last two columns (every further edit costs at most 0, and a path
//     reaches the word's last column through one of them), and the completions that end above
//     p as they would score for the shortest word below it; where the image's key masks say
//     that no key below p is of a typed grapheme's class, that grapheme still costs at least
//     the likeliest edit that can apply to it there, counted from the cell on;
//   - lmWeight times the largest back-off term any word below p can have: for each context
//     level, the bound of the continuation counts below p's place among the level's
//     continuations, over the level's total; and the word frequency the subtree bounds allow;
//   - the typed-word bonus while p spells the beginning of the typed word.
// None of these is ever below what a word below p scores, so when the best open path's bound is
// below the last of the `limit` best scores found, no word left could enter them: the search
// returns exactly the `limit` best words of the whole lexicon by the model (ties by text), with
// no budget on the number of edits. With nothing typed the error term is 0 and the search
// orders words by the language model alone.
//
// Thread safety: a search belongs to one request and only reads the storages; its scratch is
// kept per thread.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"
#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/ranking/backoff_language_model.hpp"
#include "nlp/ranking/ranking_weights.hpp"
#include "nlp/storage/storage_view.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

// A word the search found, with what the ranking needs to present it.
struct FoundCandidate {
    std::string text;
    // The model's score (see above).
    double score = 0;
    // log P(typed | word), the completion term included when it was the best reading.
    double errorLogProbability = 0;
    // The best reading is that the user is still typing the word.
    bool isCompletion = false;
    // The word is exactly the typed graphemes.
    bool isTyped = false;
    // The word is the typed graphemes with one or more of their capitals in lower case.
    bool lowersTyped = false;
};

struct CandidateSearchRequest {
    // The trie's root and the view of the consulted image (no image: the trie alone).
    TrieNode<>* root = nullptr;
    storage::View view;
    const std::vector<const LatinDictionary*>* dictionaries = nullptr;
    const RankingWeights* weights = nullptr;
    const KeyProximityChecker* proximity = nullptr;
    // The language model of the request's context (its levels are walked beside the trie).
    const BackoffLanguageModel* model = nullptr;
    std::span<const std::string> typed;
    // Whether a word may be a completion of the typed graphemes (suggestions), or must be a
    // correction (spelling).
    bool completions = true;
    // The exact typed word is no candidate (spelling: a word that is held is no typo).
    bool excludeTyped = false;
    // Only words that begin with the typed graphemes, exactly, are candidates: a path that
    // leaves them is not followed.
    bool prefixOnly = false;
    SuggestionRequestFlags flags;
    // Words scoring more than this below the best word are not looked for.
    double margin = std::numeric_limits<double>::infinity();
    // Paths expanded at most (0: no limit); reaching it ends the search with what it found.
    std::size_t maxExpansions = 0;
};

// The image's key masks bound what the typed graphemes still cost below a path only for typed
// words of at least this many graphemes: the answers are the same either way, but below five
// graphemes the masks cost the search more time than the paths they close save (the bundled
// replay with the search on: median 400 µs with masks for every word, 341-347 µs from five
// graphemes on, 360 µs without masks).
inline constexpr std::size_t keyMasksFromTyped = 5;

// The `limit` best words by the model, best first (equal scores by text), into `out`.
void searchCandidates(const CandidateSearchRequest& request, std::size_t limit, std::vector<FoundCandidate>& out);

// What the last searchCandidates on this thread did, for tests and measurements.
struct CandidateSearchStatistics {
    std::size_t expanded = 0;  // paths whose children were looked at
    std::size_t created = 0;   // paths made (children within the bound)
    std::size_t scored = 0;    // words scored
    // Bytes of per-path storage the search used, and what the thread keeps of it afterwards.
    std::size_t peakBytes = 0;
    std::size_t retainedBytes = 0;
};
CandidateSearchStatistics lastCandidateSearchStatistics();

}  // namespace zyn::nlp::ranking
