// The language model of the ranking: a stupid back-off over the n-grams and words of the
// consulted dictionaries, read from the trie and, when the consulted base dictionary is an
// image, from the image too (nlp/storage/storage_view.hpp).
//
// Thread safety: an object belongs to one request and only reads the storages. What it keeps
// between requests (each context's continuation totals) is kept per thread and dropped whenever
// trieChangeCount() has moved on.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/storage/storage_view.hpp"
#include "str/str.hpp"

namespace zyn::nlp::ranking {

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
    // With `reuseTotals`, the contexts and totals of each level are taken from, or left in, a
    // cache of this thread's that holds while trieChangeCount() stays the same (the keystrokes
    // of a word share their context, and frequent contexts recur); the continuations are then
    // found by a walk of the typed prefix's branch alone, which, while the trie's score bounds
    // are trusted, leaves out the subtrees that cannot hold one of the most frequent. Either way
    // the model is the same.
    // `wordView` names the image of the consulted base dictionary, if it is one.
    BackoffLanguageModel(TrieNode<>* root, const storage::View& wordView,
                         const std::vector<const LatinDictionary*>& dictionaries, std::span<const UniString> context,
                         double backoff, std::span<const std::string> typed = {}, std::size_t continuationLimit = 0,
                         bool reuseTotals = false);
    // The same over the trie alone.
    BackoffLanguageModel(TrieNode<>* root, const std::vector<const LatinDictionary*>& dictionaries,
                         std::span<const UniString> context, double backoff,
                         std::span<const std::string> typed = {}, std::size_t continuationLimit = 0,
                         bool reuseTotals = false)
        : BackoffLanguageModel(root, storage::View{}, dictionaries, context, backoff, typed, continuationLimit,
                               reuseTotals) {}

    // The words of the kept continuations, longest context first; within a level the most
    // frequent first, equal counts in byte order of the words.
    const std::vector<std::string>& continuations() const { return continuations_; }

    // log P(candidate | context) for the candidate whose graphemes are `keys`, with
    // `unigramFrequency` its relative frequency as a word (greater than 0).
    double logProbability(std::span<const std::string* const> keys, double unigramFrequency) const;

    // Number of context levels that are known (have at least one continuation), for tests.
    std::size_t knownLevels() const;

    // The context levels, longest context first (a search that scores as logProbability does
    // walks them beside its own): where each level's continuations start, and per listed
    // dictionary the summed counts of its continuations.
    std::size_t levelCount() const { return levels_.size(); }
    std::span<const storage::ContextStart> levelStarts(std::size_t level) const { return levels_[level].starts; }
    std::span<const double> levelTotals(std::size_t level) const { return levels_[level].totals; }
    double backoff() const { return backoff_; }
    const storage::View& wordView() const { return wordView_; }

  private:
    struct Level {
        // Where the continuations of the context's case variants start.
        std::vector<storage::ContextStart> starts;
        // Per listed dictionary, the summed n-gram counts of every continuation.
        std::vector<double> totals;
    };
    storage::View wordView_;
    const std::vector<const LatinDictionary*>* dictionaries_;
    double backoff_;
    // Longest context first.
    std::vector<Level> levels_;
    std::vector<std::string> continuations_;
};

// The node reached from `from` by the graphemes `keys`, or null.
TrieNode<>* followKeys(TrieNode<>* from, std::span<const std::string* const> keys);

}  // namespace zyn::nlp::ranking
