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
// Both templates are defined here, in the header, like the trie node they walk: callers
// instantiate them for the two property kinds they use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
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

// Definitions.

template <class P>
std::pair<P, double> mergeProperties(TrieNode<>* node, EntryType entryType,
                                     const std::vector<const LatinDictionary*>& dictionaries) {
    std::pair<P, double> merged{};
    std::size_t count = 0;
    double frequencySum = 0.0;
    for (const LatinDictionary* dictionary : dictionaries) {
        auto entry = node->properties.find(dictionary->id);
        if (entry == node->properties.end()) continue;
        ++count;
        const WordEntryProperties* word = entry->second.word.get();
        if (word == nullptr) continue;
        merged.first.isPossiblyOffensive = merged.first.isPossiblyOffensive || word->isPossiblyOffensive;
        merged.first.isHidden = merged.first.isHidden || word->isHidden;
        merged.first.absoluteScore += word->absoluteScore;
        frequencySum += dictionary->calculateFrequency(entryType, word->absoluteScore, 1);
    }
    merged.second = (count > 0) ? frequencySum / static_cast<double>(count) : 0.0;
    return merged;
}

namespace detail {

// The mean n-gram frequency over the dictionaries holding any entry for the node.
inline double fuzzySearchNgramFrequency(const TrieNode<>* node, EntryType entryType, const std::vector<const LatinDictionary*>& dictionaries) {
    std::size_t count = 0;
    double frequencySum = 0.0;
    for (const LatinDictionary* dictionary : dictionaries) {
        auto entry = node->properties.find(dictionary->id);
        if (entry == node->properties.end()) continue;
        ++count;
        if (const NgramEntryProperties* ngram = entry->second.ngram.get()) {
            frequencySum += dictionary->calculateFrequency(entryType, ngram->absoluteScore, 1);
        }
    }
    return (count > 0) ? frequencySum / static_cast<double>(count) : 0.0;
}

struct FuzzySearchFrame {
    TrieNode<>* node;
    std::size_t nextChild;
    // This node is a prefix match. Then so is every node below it, with the same cost: the
    // prefix test reads only rows 1 and n, which lie above it.
    bool isPrefixMatch;
};

// One search: the walk with its path on a heap stack, visiting nodes in pre-order.
template <class P>
class FuzzySearchWalk {
  public:
    FuzzySearchWalk(const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state, std::size_t startRow)
        : params_(params),
          state_(state),
          startRow_(startRow),
          n_(state.word.size()),
          maxCostSum_(state.weights->maxCostSum),
          completions_(params.searchType == LatinFuzzySearchType::CorrectionsAndCompletions),
          correctionsOnly_(params.searchType == LatinFuzzySearchType::CorrectionsOnly) {}

    void run(TrieNode<>* start) {
        std::vector<FuzzySearchFrame> path;
        path.reserve(32);
        path.push_back({start, 0, false});
        bool isPrefixMatch = false;
        if (!visit(path, startRow_, false, isPrefixMatch)) return;
        path.back().isPrefixMatch = isPrefixMatch;

        while (!path.empty()) {
            FuzzySearchFrame& top = path.back();
            if (top.nextChild == top.node->children.size()) {
                path.pop_back();
                continue;
            }
            TrieNode<>* child = top.node->children[top.nextChild++].get();
            // Control keys (the n-gram separator, the start-of-context token) are never entered.
            if (isControlKey(child->key)) continue;
            const bool belowPrefixMatch = top.isPrefixMatch;
            const std::size_t childRow = startRow_ + path.size();
            // Below a prefix match no decision reads the rows of the deeper nodes, so they are
            // not computed; the candidate text comes from the path stack.
            if (!belowPrefixMatch) state_.setTokenCharAt(childRow, child->key);
            path.push_back({child, 0, false});
            if (!visit(path, childRow, belowPrefixMatch, isPrefixMatch)) {
                path.pop_back();
                continue;
            }
            path.back().isPrefixMatch = isPrefixMatch;
        }
    }

  private:
    // Tests and offers the node on top of `path`; returns whether its children are visited.
    bool visit(const std::vector<FuzzySearchFrame>& path, std::size_t row, bool belowPrefixMatch, bool& isPrefixMatch) {
        if (params_.visitedNodes != nullptr) ++*params_.visitedNodes;
        const auto& distances = state_.distances;
        if (belowPrefixMatch) {
            isPrefixMatch = true;
            offer(path, row, distances[n_][n_].cost, true);
            return true;
        }
        double cost = distances[row][n_].cost;
        const bool isWholeWordMatch = row >= 1 && cost <= maxCostSum_;
        isPrefixMatch = completions_ && n_ < row && (n_ == 0 || distances[1][1].isPrefixEqualIgnoringCase) &&
                        distances[n_][n_].cost <= maxCostSum_;
        if (isPrefixMatch) cost = distances[n_][n_].cost;
        if (isPrefixMatch || isWholeWordMatch) offer(path, row, cost, isPrefixMatch);
        if (isPrefixMatch) return true;
        return !(distances[row][std::min(n_, row)].cost >= maxCostSum_);
    }

    void offer(const std::vector<FuzzySearchFrame>& path, std::size_t row, double cost, bool isPrefixMatch) {
        TrieNode<>* node = path.back().node;
        // A node without any record has frequency 0 in every dictionary.
        if (node->properties.empty()) return;
        // The typed word itself is never a correction of itself; a path equal to it only
        // ignoring case is. At row n, D[n][n].isPrefixEqual says exactly that the path equals
        // the typed word grapheme by grapheme.
        if (correctionsOnly_ && row == n_ && state_.distances[n_][n_].isPrefixEqual) return;

        double frequency;
        if constexpr (std::is_same_v<P, WordEntryProperties>) {
            const auto [merged, meanFrequency] =
                mergeProperties<WordEntryProperties>(node, state_.entryType, params_.dictionaries);
            if (!(meanFrequency > 0)) return;
            if (merged.isPossiblyOffensive && !params_.flags.allowOffensive()) return;
            if (merged.isHidden && !params_.flags.allowHidden()) return;
            frequency = meanFrequency;
        } else {
            frequency = fuzzySearchNgramFrequency(node, state_.entryType, params_.dictionaries);
            if (!(frequency > 0)) return;
        }

        const std::size_t divisor = std::max(n_, isPrefixMatch ? std::size_t{1} : row);
        const double confidence = (frequency * 0.1 + (1.0 - cost / static_cast<double>(divisor))) / 1.1;

        // When the collector is full, a candidate below its least confidence cannot stay: insert
        // would append it last and remove it again, or merge it without raising anything. Skip
        // it before building its text. With a bound of 0 nothing ever stays.
        TransientSuggestionResults<TrieNode<>>& results = *params_.results;
        const std::size_t limit = params_.flags.suggestionLimit();
        if (limit == 0 || (results.candidates.size() >= limit && confidence < results.minConfidence)) return;

        TransientSuggestionCandidate candidate;
        candidate.text = pathText(path);
        candidate.confidence = confidence;
        candidate.isEligibleForAutoCommit = false;
        candidate.isEligibleForUserRemoval = true;
        results.insert(std::move(candidate), params_.flags);
    }

    // The graphemes 1..row of the path: those above the start of this walk from the state,
    // the rest from the path stack (frame k is the node at depth startRow_ + k; frame 0 is the
    // start node, whose own key is not part of the text).
    std::string pathText(const std::vector<FuzzySearchFrame>& path) const {
        std::size_t size = 0;
        for (std::size_t r = 1; r <= startRow_; ++r) size += state_.cachedToken[r].size();
        for (std::size_t k = 1; k < path.size(); ++k) size += path[k].node->key.size();
        std::string text;
        text.reserve(size);
        for (std::size_t r = 1; r <= startRow_; ++r) text += state_.cachedToken[r];
        for (std::size_t k = 1; k < path.size(); ++k) text += path[k].node->key;
        return text;
    }

    const RecursiveFuzzySearchParams& params_;
    RecursiveFuzzySearchState& state_;
    const std::size_t startRow_;
    const std::size_t n_;
    const double maxCostSum_;
    const bool completions_;
    const bool correctionsOnly_;
};

}  // namespace detail

template <class P>
void fuzzySearchRecursive(TrieNode<>* node, const RecursiveFuzzySearchParams& params,
                          RecursiveFuzzySearchState& state, std::size_t row) {
    detail::FuzzySearchWalk<P>(params, state, row).run(node);
}

}  // namespace zyn::nlp
