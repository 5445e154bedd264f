#include "nlp/prediction/fuzzy_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"

namespace zyn::nlp {
namespace {

std::pair<WordEntryProperties, double> mergeWord(const TrieNode<>* node, EntryType entryType,
                                                 const std::vector<const LatinDictionary*>& dictionaries) {
    std::pair<WordEntryProperties, double> merged{};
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

// The mean n-gram frequency over the dictionaries holding any entry for the node.
double ngramFrequency(const TrieNode<>* node, EntryType entryType, const std::vector<const LatinDictionary*>& dictionaries) {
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

struct Frame {
    TrieNode<>* node;
    std::size_t nextChild;
    // This node is a prefix match. Then so is every node below it, with the same cost: the
    // prefix test reads only rows 1 and n, which lie above it.
    bool isPrefixMatch;
    // The least cost share (cost / divisor) any offer at or below a child of this node can
    // have, from this node's row; NaN until first needed.
    double leastShareBelow;
};

// Asks for the nodes of a child list ahead of their visits (both cache lines of each), so
// that the walk, which is bound by memory latency, waits for several nodes at once.
inline void prefetchNodes(const std::vector<std::unique_ptr<TrieNode<>>>& children) {
#if defined(__GNUC__)
    for (const auto& child : children) {
        const char* address = reinterpret_cast<const char*>(child.get());
        __builtin_prefetch(address);
        __builtin_prefetch(address + 64);
    }
#else
    (void)children;
#endif
}

// One search: a pre-order walk with its path on a heap stack. Frame k of the path is the node
// at depth startRow + k; frame 0 is the start node.
//
// A walk may be given a floor: a confidence that at least `limit` distinct texts of this same
// walk are known to reach (see seedFloor). An offer below the floor cannot be among the first
// `limit` of the list (those all reach the floor), and offering it would only append it and
// remove it again, or merge it without raising anything that stays; so offers and subtrees
// that cannot reach the floor are left out, with exactly the same kept list, also while the
// collector is not full yet.
//
// A walk may also be a scout: it enters a child only when the child's row holds a cell of at
// most enterCost, stops after maxVisits visits, and offers into a collector of its own. Its
// offers are offers the full walk makes too, with the same confidences, because an offer
// depends only on the node's own row, which the path fixes.
template <class P>
class Walk {
  public:
    Walk(const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state, std::size_t startRow,
         TransientSuggestionResults<TrieNode<>>& results, double floor = -std::numeric_limits<double>::infinity(),
         double enterCost = std::numeric_limits<double>::infinity(),
         std::size_t maxVisits = std::numeric_limits<std::size_t>::max())
        : params_(params),
          results_(results),
          floor_(floor),
          enterCost_(enterCost),
          maxVisits_(maxVisits),
          state_(state),
          startRow_(startRow),
          n_(state.word.size()),
          maxCostSum_(state.weights->maxCostSum),
          completions_(params.searchType == LatinFuzzySearchType::CorrectionsAndCompletions),
          correctionsOnly_(params.searchType == LatinFuzzySearchType::CorrectionsOnly),
          limit_(params.flags.suggestionLimit()),
          costBounds_(costBoundsFor(*state.weights, state.word)) {
        // Bounds that code outside the library may have outdated (see score_bounds.hpp) leave
        // nothing out; the list is the same either way.
        nodeBoundsKnown_ = scoreBoundsTrusted(params.root);
        denominators_.reserve(params.dictionaries.size());
        for (const LatinDictionary* dictionary : params.dictionaries) {
            // The denominator of calculateFrequency with a smoothing of 1, computed alike.
            const int64_t sum = detail::valueOrZero(dictionary->scoreSums, state.entryType);
            const int64_t count = detail::valueOrZero(dictionary->entryCounts, state.entryType);
            const int64_t denominator = detail::wrappingAdd(sum, count);
            if (denominator > 0) {
                denominators_.push_back({scoreBoundSlot(dictionary->id), static_cast<double>(denominator)});
            } else if (sum != 0 || count != 0) {
                // A table that cannot bound its entries: node bounds leave nothing out. (One
                // without any entry of the type gives none of its nodes a frequency.)
                nodeBoundsKnown_ = false;
            }
        }
    }

    void run(TrieNode<>* start) {
        push({start, 0, false, std::numeric_limits<double>::quiet_NaN()});
        bool isPrefixMatch = false;
        if (!visit(startRow_, false, isPrefixMatch)) return;
        path_[0].isPrefixMatch = isPrefixMatch;

        while (depth_ > 0) {
            if (visits_ > maxVisits_) return;
            Frame& top = path_[depth_ - 1];
            const auto& children = top.node->children;
            if (top.nextChild == children.size()) {
                --depth_;
                continue;
            }
            if (top.nextChild == 0) prefetchNodes(children);
            TrieNode<>* child = children[top.nextChild++].get();
            // Control keys (the n-gram separator, the start-of-context token) are never entered.
            if (isControlKey(child->key)) continue;
            const bool belowPrefixMatch = top.isPrefixMatch;
            if (subtreeCannotStay(child, belowPrefixMatch)) continue;
            const std::size_t childRow = startRow_ + depth_;
            // Below a prefix match no decision reads the rows of deeper nodes, so they are not
            // computed; the candidate text comes from the path.
            if (!belowPrefixMatch) {
                state_.setTokenCharAt(childRow, child->key);
                if (!rowWithin(childRow, enterCost_)) continue;
            }
            push({child, 0, false, std::numeric_limits<double>::quiet_NaN()});
            if (!visit(childRow, belowPrefixMatch, isPrefixMatch)) {
                --depth_;
                continue;
            }
            path_[depth_ - 1].isPrefixMatch = isPrefixMatch;
        }
    }

    // Whether the search can use a floor at all: the bounds that prune subtrees are known.
    bool canPrune() const { return limit_ > 0 && nodeBoundsKnown_ && costBounds_.known; }

  private:
    // Whether some cell of the row costs at most `cost` (always true for an infinite cost).
    bool rowWithin(std::size_t row, double cost) const {
        if (!(cost < std::numeric_limits<double>::infinity())) return true;
        for (const RecursiveFuzzySearchDistanceCell& cell : state_.distances[row]) {
            if (cell.cost <= cost) return true;
        }
        return false;
    }

    // The path is a vector used as a stack up to depth_, grown by doubling and never shrunk.
    void push(const Frame& frame) {
        if (depth_ == path_.size()) path_.resize(path_.empty() ? 64 : path_.size() * 2);
        path_[depth_++] = frame;
    }

    const Frame& top() const { return path_[depth_ - 1]; }

    // Tests and offers the node on top of the path; returns whether its children are visited.
    bool visit(std::size_t row, bool belowPrefixMatch, bool& isPrefixMatch) {
        ++visits_;
        if (params_.visitedNodes != nullptr) ++*params_.visitedNodes;
        const auto& distances = state_.distances;
        if (belowPrefixMatch) {
            isPrefixMatch = true;
            if (!top().node->properties.empty()) offer(row, distances[n_][n_].cost, true);
            return !subtreeCannotStay(top().node, true);
        }
        double cost = distances[row][n_].cost;
        const bool isWholeWordMatch = row >= 1 && cost <= maxCostSum_;
        isPrefixMatch = completions_ && n_ < row && (n_ == 0 || distances[1][1].isPrefixEqualIgnoringCase) &&
                        distances[n_][n_].cost <= maxCostSum_;
        if (isPrefixMatch) cost = distances[n_][n_].cost;
        if ((isPrefixMatch || isWholeWordMatch) && !top().node->properties.empty()) {
            offer(row, cost, isPrefixMatch);
        }
        if (isPrefixMatch) return !subtreeCannotStay(top().node, true);
        return !(distances[row][std::min(n_, row)].cost >= maxCostSum_);
    }

    // Whether nothing at or below `node` could stay in the full collector, judged by the
    // node's score bounds. Below a prefix match every offer has the prefix cost and divisor,
    // so the least cost share is known exactly; elsewhere leastShareBelow bounds it from the
    // parent's row. With the confidence formula increasing in the frequency and decreasing in
    // the cost share, no entry of the subtree gets a confidence above the one computed here
    // from the largest frequency its bounds allow. When the collector is full and even that is
    // below its least confidence, every offer in the subtree would be appended and removed
    // again (or merged without raising anything), and the least confidence only grows while
    // the collector stays full: the subtree is left out with exactly the same kept list, while
    // a one- or two-letter prefix no longer enumerates a whole first-letter subtree. Asked of
    // a prefix match itself after its offer, it decides whether its children are visited.
    bool subtreeCannotStay(const TrieNode<>* node, bool belowPrefixMatch) {
        if (limit_ == 0) return true;
        const TransientSuggestionResults<TrieNode<>>& results = results_;
        double threshold = floor_;
        if (results.candidates.size() >= limit_ && !(results.minConfidence <= threshold)) {
            threshold = results.minConfidence;
        }
        if (!(threshold > -std::numeric_limits<double>::infinity()) || !nodeBoundsKnown_) return false;
        double share;
        if (belowPrefixMatch) {
            share = state_.distances[n_][n_].cost / static_cast<double>(std::max(n_, std::size_t{1}));
        } else {
            if (!costBounds_.known) return false;
            Frame& parent = path_[depth_ - 1];
            if (std::isnan(parent.leastShareBelow)) parent.leastShareBelow = leastShareBelow(startRow_ + depth_ - 1);
            share = parent.leastShareBelow;
        }
        const double frequency = subtreeFrequencyBound(node);
        const double best = confidenceOf(frequency, share);
        return best < threshold;  // false for NaN
    }

    // The largest frequency that an entry at or below `node` can have in any listed
    // dictionary: (bound + 1) / (sum + count) with the same integers the frequency is computed
    // from, so it is exact; raised by a few units in the last place because the mean over
    // more than two dictionaries may round above the largest of its terms.
    double subtreeFrequencyBound(const TrieNode<>* node) const {
        double bound = 0.0;
        for (const Denominator& d : denominators_) {
            const uint32_t score = node->scoreBounds[d.slot];
            if (score == unknownScoreBound) return std::numeric_limits<double>::infinity();
            bound = std::max(bound, (static_cast<double>(score) + 1.0) / d.value);
        }
        return bound * (1.0 + 4.0 * std::numeric_limits<double>::epsilon());
    }

    // What the costs allow to be said of the cells below a computed row (see leastShareBelow).
    struct CostBounds {
        bool known = false;
        // The least cost of a base cell's insertions (column 0 of a row holds row insertions).
        double baseInsertion = 0;
        // The least that each insertion step after a row adds.
        double insertion = 0;
        // Added per column left after a cell: the least a paid chain of swaps adds.
        double perColumn = 0;
        // Added to a cell whose diagonal step into the next row may be a transposition.
        double swapFromCell = 0;
        // A margin for rounding: the bound is compared with sums computed in another order.
        double margin = 0;
    };

    // Every cell of the matrix is its base cell (row 0, or column 0 of a row, both set
    // directly) plus the steps of the chain of cells it was chosen from; a step moves down a
    // row, right a column, or both. With every cost but the transposition t non-negative and
    // finite, only transpositions lower a sum. A transposition into (i, c) needs
    // typed[c - 1] != typed[c]; then the step into its diagonal cell (i - 1, c - 1) is not an
    // equal step, so it costs at least m, the least other cost, unless it is a transposition
    // too, which needs typed[c - 2] == typed[c]. So transpositions come in chains of at most
    // K (one more than the longest run of such positions), and after a row every chain is
    // paid for by a step of at least m after that row, except a chain whose first step leaves
    // the row's cell itself (that cell gets K t). There are at most as many paid chains as
    // columns left. When the least insertion i plus K t is not negative, a paid chain with a
    // payer other than an insertion adds at least min(0, m + K t), and one paid by an
    // insertion is counted with the insertions, each at least i + K t. Otherwise each paid
    // chain adds at least K t and each insertion at least i.
    static CostBounds costBoundsFor(const LookupWeights& w, std::span<const std::string> word) {
        CostBounds b;
        const double others[] = {w.costIsEqual,       w.costIsEqualIgnoringCase,  w.costInsert,
                                 w.costInsertStartOfStr, w.costDelete,            w.costDeleteStartOfStr,
                                 w.costSubstitute,    w.costSubstituteInProximity, w.costSubstituteStartOfStr};
        double scale = std::abs(w.costTranspose);
        for (double cost : others) {
            if (!(cost >= 0.0) || !std::isfinite(cost)) return b;  // NaN included
            scale = std::max(scale, cost);
        }
        if (!std::isfinite(w.costTranspose) || word.empty()) return b;
        b.known = true;
        b.baseInsertion = std::min(w.costInsert, w.costInsertStartOfStr);
        b.insertion = b.baseInsertion;
        const std::size_t n = word.size();
        const double t = std::min(w.costTranspose, 0.0);
        if (t < 0.0 && n >= 2) {
            double m = w.costIsEqualIgnoringCase;
            for (std::size_t i = 2; i < std::size(others); ++i) m = std::min(m, others[i]);
            std::size_t longestRun = 0;
            std::size_t run = 0;
            for (std::size_t y = 1; y + 1 < n; ++y) {  // 0-based: typed[y - 1] == typed[y + 1]
                run = (word[y - 1] == word[y + 1]) ? run + 1 : 0;
                longestRun = std::max(longestRun, run);
            }
            const double chain = static_cast<double>(longestRun + 1) * t;
            b.swapFromCell = chain;
            if (b.baseInsertion + chain >= 0.0) {
                b.perColumn = std::min(0.0, m + chain);
                b.insertion = b.baseInsertion + chain;
            } else {
                b.perColumn = chain;
            }
        }
        b.margin = 1e-9 * (1.0 + scale);
        return b;
    }

    // The least cost share that any offer at or below a child of the node at `row` can have,
    // from that row's cells. For a chain through cell (row, j) the final cost c is at least
    // D[row][j] plus what transpositions can take away (see costBoundsFor), and it reaches
    // column n by row e = row + (n - j) without insertions; each further row costs an
    // insertion. A chain starting at column 0 of a later row starts at no less than
    // (row + 1) insertions. Whole words at row r' divide by max(n, r'), prefix matches by n,
    // so the share is at least c / n for c < 0, and otherwise at least
    // min(c / max(n, e), insertion). Less a margin for rounding; NaN for a row holding NaN.
    double leastShareBelow(std::size_t row) const {
        const auto& cells = state_.distances[row];
        const double n = static_cast<double>(n_);
        const double r = static_cast<double>(row);
        // A transposition into (row + 1, j + 1) needs the key of this row to equal typed
        // grapheme j + 1 (and j >= 1, row >= 1).
        const std::string* key = (row >= 1 && costBounds_.swapFromCell < 0.0) ? &state_.cachedToken[row] : nullptr;
        double least = std::numeric_limits<double>::infinity();
        const auto consider = [&](double c, double columnsLeft) {
            const double e = r + columnsLeft;
            const double share = c < 0.0 ? c / n : std::min(c / std::max(n, e), costBounds_.insertion);
            if (!(share >= least)) least = share;  // NaN is kept
        };
        for (std::size_t j = 0; j <= n_; ++j) {
            if (std::isnan(least)) break;
            double c = cells[j].cost + static_cast<double>(n_ - j) * costBounds_.perColumn;
            if (key != nullptr && j >= 1 && j < n_ && state_.cachedWord[j + 1] == *key) c += costBounds_.swapFromCell;
            consider(c, static_cast<double>(n_ - j));
        }
        consider(costBounds_.baseInsertion * (r + 1.0) + n * costBounds_.perColumn, n + 1.0);
        return least - costBounds_.margin;
    }

    // The confidence of an offer: its frequency against its cost share (cost / divisor). The
    // bounds above call it too, so that they use exactly the arithmetic of the offers.
    static double confidenceOf(double frequency, double share) { return (frequency * 0.1 + (1.0 - share)) / 1.1; }

    // Scores the node on top of the path and hands it to the collector. A node without any
    // record has frequency 0 in every dictionary and never gets here.
    void offer(std::size_t row, double cost, bool isPrefixMatch) {
        const TrieNode<>* node = top().node;
        // The typed word itself is never a correction of itself; a path equal to it only
        // ignoring case is. At row n, D[n][n].isPrefixEqual says exactly that the path equals
        // the typed word grapheme by grapheme.
        if (correctionsOnly_ && row == n_ && state_.distances[n_][n_].isPrefixEqual) return;

        double frequency;
        if constexpr (std::is_same_v<P, WordEntryProperties>) {
            const auto [merged, meanFrequency] = mergeWord(node, state_.entryType, params_.dictionaries);
            if (!(meanFrequency > 0)) return;
            if (merged.isPossiblyOffensive && !params_.flags.allowOffensive()) return;
            if (merged.isHidden && !params_.flags.allowHidden()) return;
            frequency = meanFrequency;
        } else {
            frequency = ngramFrequency(node, state_.entryType, params_.dictionaries);
            if (!(frequency > 0)) return;
        }

        const std::size_t divisor = std::max(n_, isPrefixMatch ? std::size_t{1} : row);
        const double confidence = confidenceOf(frequency, cost / static_cast<double>(divisor));

        // When the collector is full, a candidate below its least confidence cannot stay: insert
        // would append it last and remove it again, or merge it without raising anything. It is
        // skipped before its text is built. With a bound of 0 nothing ever stays.
        TransientSuggestionResults<TrieNode<>>& results = results_;
        if (limit_ == 0 || (results.candidates.size() >= limit_ && confidence < results.minConfidence)) return;
        if (confidence < floor_) return;
        // Looked up only for a candidate that would enter the list: the walk from the root
        // costs more than the tests above.
        if constexpr (std::is_same_v<P, NgramEntryProperties>) {
            if (params_.hideHiddenNextWords && !params_.flags.allowHidden() && pathWordIsHidden()) return;
        }

        TransientSuggestionCandidate candidate;
        candidate.text = pathText();
        candidate.confidence = confidence;
        candidate.isEligibleForAutoCommit = false;
        candidate.isEligibleForUserRemoval = true;
        results.insert(std::move(candidate), params_.flags);
    }

    // Whether the word spelled by the path (graphemes 1..row, as in pathText) is marked hidden
    // by one of the listed dictionaries at its own node below the root, as the word search's
    // merge would find. Only asked for an n-gram candidate about to be offered.
    bool pathWordIsHidden() const {
        const TrieNode<>* wordNode = params_.root;
        for (std::size_t r = 1; r <= startRow_ && wordNode != nullptr; ++r) {
            wordNode = wordNode->findChild(state_.cachedToken[r]);
        }
        for (std::size_t k = 1; k < depth_ && wordNode != nullptr; ++k) wordNode = wordNode->findChild(path_[k].node->key);
        if (wordNode == nullptr) return false;
        for (const LatinDictionary* dictionary : params_.dictionaries) {
            auto entry = wordNode->properties.find(dictionary->id);
            if (entry != wordNode->properties.end() && entry->second.word && entry->second.word->isHidden) return true;
        }
        return false;
    }

    // The graphemes 1..row of the path: those above the start of this walk from the state, the
    // rest from the path (whose first frame, the start node, contributes no key).
    std::string pathText() const {
        std::size_t size = 0;
        for (std::size_t r = 1; r <= startRow_; ++r) size += state_.cachedToken[r].size();
        for (std::size_t k = 1; k < depth_; ++k) size += path_[k].node->key.size();
        std::string text;
        text.reserve(size);
        for (std::size_t r = 1; r <= startRow_; ++r) text += state_.cachedToken[r];
        for (std::size_t k = 1; k < depth_; ++k) text += path_[k].node->key;
        return text;
    }

    const RecursiveFuzzySearchParams& params_;
    TransientSuggestionResults<TrieNode<>>& results_;
    const double floor_;
    const double enterCost_;
    const std::size_t maxVisits_;
    RecursiveFuzzySearchState& state_;
    const std::size_t startRow_;
    const std::size_t n_;
    const double maxCostSum_;
    const bool completions_;
    const bool correctionsOnly_;
    const std::size_t limit_;
    const CostBounds costBounds_;
    // Per listed dictionary that has entries of the type: its node bound and the denominator
    // of its frequencies.
    struct Denominator {
        std::size_t slot;
        double value;
    };
    std::vector<Denominator> denominators_;
    bool nodeBoundsKnown_ = true;
    std::vector<Frame> path_;
    std::size_t depth_ = 0;
    std::size_t visits_ = 0;
};

// The cell cost up to which the scout enters the trie: one edit of the costliest ordinary
// kind (the start-of-word variants aside), so that it walks the typed word's neighbourhood of
// one edit and the completions of its prefixes, where a search on a keyboard finds its best
// offers for most typed words. Tuned on the keystroke replay of the development text (nodes
// visited in all, scouts included): 49.9 M without a scout, 38.2 M with a scout of one edit of
// the start-of-word kind (1.45 in the bundled weights), 33.3 M with this one (1.0).
double scoutEnterCost(const LookupWeights& w) {
    return std::max({w.costSubstitute, w.costSubstituteInProximity, w.costInsert, w.costDelete, 0.0});
}

// A scout gives up after this many visits, so that where the neighbourhood is large (a long
// word under cheap edits) it costs a small part of the walk it was to shorten.
constexpr std::size_t scoutMaxVisits = 2048;

// A floor for the walk (see Walk): a scout of the same walk collects its best `limit` offers
// into a collector of its own; when it fills it, the least of them is a confidence that
// `limit` distinct texts of the full walk reach (each text's confidence in the full list is
// the largest of its offers, and the scout's offers are among the full walk's). Minus
// infinity, for no floor, when the scout finds fewer or pruning is not possible at all.
template <class P>
double seedFloor(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                 std::size_t row) {
    constexpr double none = -std::numeric_limits<double>::infinity();
    // The full walk enters a node only when a cell of its row (the one its budget test reads)
    // is below the budget; with a budget of at most the scout's cost the scout would walk
    // exactly as far, so it would only repeat the search.
    const double enterCost = scoutEnterCost(*state.weights);
    if (!(enterCost < state.weights->maxCostSum)) return none;
    // Without completions (a spelling check's search) the scout loses the offers that give the
    // high floors, those of share 0 below an exact prefix; on the development misspellings its
    // floors seldom shortened a walk, and skipping it made the check about 4% faster.
    if (params.searchType == LatinFuzzySearchType::CorrectionsOnly) return none;
    TransientSuggestionResults<TrieNode<>> scouted;
    Walk<P> scout(params, state, row, scouted, none, enterCost, scoutMaxVisits);
    if (!scout.canPrune()) return none;
    scout.run(node);
    if (scouted.candidates.size() < params.flags.suggestionLimit()) return none;
    double floor = std::numeric_limits<double>::infinity();
    for (const auto& candidate : scouted.candidates) {
        if (std::isnan(candidate->confidence)) return none;  // the list's order says nothing then
        floor = std::min(floor, candidate->confidence);
    }
    return floor;
}

template <class P>
void search(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
            std::size_t row) {
    const double floor = seedFloor<P>(node, params, state, row);
    Walk<P>(params, state, row, *params.results, floor).run(node);
}

}  // namespace

namespace detail {

void fuzzySearchWords(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                      std::size_t row) {
    search<WordEntryProperties>(node, params, state, row);
}

void fuzzySearchNgrams(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                       std::size_t row) {
    search<NgramEntryProperties>(node, params, state, row);
}

std::pair<WordEntryProperties, double> mergeWordProperties(TrieNode<>* node, EntryType entryType,
                                                           const std::vector<const LatinDictionary*>& dictionaries) {
    return mergeWord(node, entryType, dictionaries);
}

}  // namespace detail
}  // namespace zyn::nlp
