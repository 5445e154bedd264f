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
#include "nlp/ranking/ranking_weights.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

// Typed words longer than this many graphemes are left in the search's order: touch slips
// are made on words, and the alignment costs typed length times candidate length.
inline constexpr std::size_t maxRankedLength = 48;

struct ErrorScore {
    // log P(typed | candidate), at most 0.
    double logProbability = 0;
    // The best reading is that the user is still typing the candidate.
    bool isCompletion = false;
};

// log P(typed | candidate) from the cheapest alignment of the two grapheme sequences over the
// edits of a touch keyboard (see RankingWeights). Keeps its alignment matrix between calls, so
// scoring the candidates of one request allocates once.
class TouchErrorModel {
  public:
    TouchErrorModel(const RankingWeights& weights, const KeyProximityChecker* proximity);

    // `candidate` holds pointers to the candidate's graphemes. With `allowCompletion`, the
    // typed graphemes may also match a proper prefix of the candidate, charged as a completion.
    ErrorScore score(std::span<const std::string> typed, std::span<const std::string* const> candidate,
                     bool allowCompletion);

  private:
    // Whether `typed` is among `neighbours` (an intended key's, or null for none).
    static bool listed(const std::vector<std::string>* neighbours, const std::string& typed);
    double substitution(const std::string& typed, const std::string& intended,
                        const std::vector<std::string>* intendedNeighbours) const;

    const RankingWeights* weights_;
    const KeyProximityChecker* proximity_;
    std::vector<double> matrix_;
    // Per candidate grapheme of the current score(), its neighbours in the key-proximity map
    // (null when the map is off or lists none).
    std::vector<const std::vector<std::string>*> neighbours_;
};

// Stupid back-off over the n-grams and words of the listed dictionaries: the longest context
// that holds the candidate gives count(context, candidate) / count(context, anything), taking
// the best dictionary; each context level skipped, known or not, adds `backoff`; the last
// level is the candidate's own relative frequency. Contexts are matched ignoring case like the
// search's n-gram lookups, their case variants counted together.
class BackoffLanguageModel {
  public:
    // `context`: the previous words, oldest first (start tokens included), as the request
    // holds them; empty for a request without context.
    // With a `continuationLimit`, also keeps the most frequent continuations of each context
    // level that begin with the `typed` graphemes (ignoring case), up to that many per level.
    // With `reuseTotals`, the separators and totals of each level are taken from, or left in,
    // a cache of this thread's that holds while trieChangeCount() stays the same (the
    // keystrokes of a word share their context, and frequent contexts recur); the
    // continuations are then found by a walk of the typed prefix's branch alone, which, while
    // the trie's score bounds are trusted, leaves out the subtrees that cannot hold one of the
    // most frequent. Either way the model is the same.
    BackoffLanguageModel(TrieNode<>* root, const std::vector<const LatinDictionary*>& dictionaries,
                         std::span<const UniString> context, double backoff,
                         std::span<const std::string> typed = {}, std::size_t continuationLimit = 0,
                         bool reuseTotals = false);

    // The kept continuations (last-word nodes of n-grams), longest context first.
    const std::vector<TrieNode<>*>& continuations() const { return continuations_; }
    // The word of a continuation node: its keys up to the separator before it.
    static std::string continuationText(const TrieNode<>* node);

    // log P(candidate | context) for the candidate whose graphemes are `keys`, with
    // `unigramFrequency` its relative frequency as a word (greater than 0).
    double logProbability(std::span<const std::string* const> keys, double unigramFrequency) const;

    // Number of context levels that are known (have at least one continuation), for tests.
    std::size_t knownLevels() const;

  private:
    struct Level {
        // The separator children of the context's case variants.
        std::vector<TrieNode<>*> separators;
        // Per listed dictionary, the summed n-gram counts of every continuation.
        std::vector<double> totals;
    };
    const std::vector<const LatinDictionary*>* dictionaries_;
    double backoff_;
    // Longest context first.
    std::vector<Level> levels_;
    std::vector<TrieNode<>*> continuations_;
};

// The node reached from `from` by the graphemes `keys`, or null.
TrieNode<>* followKeys(TrieNode<>* from, std::span<const std::string* const> keys);

// Follows `text` from `from`, taking at each step the child whose key is the longest prefix of
// what is left (keys are grapheme clusters, so the path's keys are found again); appends the
// keys taken to `keys`. Null when the text leaves the trie; control keys are never taken.
TrieNode<>* followText(TrieNode<>* from, std::string_view text, std::vector<const std::string*>& keys);

// Appends to `texts` the words of the listed dictionaries (texts not in it yet) that one touch
// edit away from the typed graphemes: one grapheme substituted, missing, extra, or two
// neighbours swapped; letters compare ignoring case and cost no edit, so that `i` finds `I`
// and `im` finds `I'm`. A walk of the trie with an explicit stack, at most n + 1 deep.
void collectOneEditWords(TrieNode<>* root, std::span<const std::string> typed,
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
