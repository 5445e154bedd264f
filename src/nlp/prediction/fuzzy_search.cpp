#include "nlp/prediction/fuzzy_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/prediction/merged_search.hpp"
#include "nlp/storage/storage_view.hpp"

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

// How a walk reads its storage. TrieStorage walks the trie alone (the session's dictionaries all
// live in it); MergedStorage walks the trie and the image of the consulted base dictionary side
// by side (nlp/storage/storage_view.hpp). The walk is the same for both.
class TrieStorage {
  public:
    using Node = TrieNode<>*;
    using Cursor = std::size_t;

    explicit TrieStorage(const RecursiveFuzzySearchParams& params) : root_(params.root) {}

    void start(Node node, Cursor& cursor) const {
        cursor = 0;
        prefetchNodes(node->children);
    }
    bool next(Node parent, Cursor& cursor, Node& child) const {
        if (cursor == parent->children.size()) return false;
        child = parent->children[cursor++].get();
        return true;
    }
    static const std::string& key(Node node) { return node->key; }
    static bool holdsAnyRecord(Node node) { return !node->properties.empty(); }
    static std::pair<WordEntryProperties, double> mergeWord(Node node, EntryType type,
                                                           const std::vector<const LatinDictionary*>& dictionaries) {
        return nlp::mergeWord(node, type, dictionaries);
    }
    static double ngramFrequency(Node node, EntryType type, const std::vector<const LatinDictionary*>& dictionaries) {
        return nlp::ngramFrequency(node, type, dictionaries);
    }
    // The bound of `dictionary`'s records at and below the node (UINT64_MAX: unknown).
    static uint64_t scoreBound(Node node, const LatinDictionary* dictionary) {
        const uint32_t bound = node->scoreBounds[scoreBoundSlot(dictionary->id)];
        return bound == unknownScoreBound ? std::numeric_limits<uint64_t>::max() : bound;
    }
    // Whether the word spelled by `keys` is marked hidden at its own node below the root by one
    // of the listed dictionaries.
    bool wordIsHidden(std::span<const std::string* const> keys, const std::vector<const LatinDictionary*>& dictionaries) const {
        const TrieNode<>* wordNode = root_;
        for (const std::string* key : keys) {
            if (wordNode == nullptr) break;
            wordNode = wordNode->findChild(*key);
        }
        if (wordNode == nullptr) return false;
        for (const LatinDictionary* dictionary : dictionaries) {
            auto entry = wordNode->properties.find(dictionary->id);
            if (entry != wordNode->properties.end() && entry->second.word && entry->second.word->isHidden) return true;
        }
        return false;
    }

  private:
    // Asks for the nodes of a child list ahead of their visits (both cache lines of each), so
    // that the walk, which is bound by memory latency, waits for several nodes at once.
    static void prefetchNodes(const std::vector<std::unique_ptr<TrieNode<>>>& children) {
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

    const TrieNode<>* root_;
};

class MergedStorage {
  public:
    using Node = storage::Position;
    using Cursor = storage::ChildCursor;

    // `view`: the walk's own (a continuation walk's carries its context's table); `wordView`:
    // the view of word walks, through which a predicted word is looked up.
    MergedStorage(const RecursiveFuzzySearchParams& params, const storage::View& view, const storage::View& wordView)
        : root_(params.root), view_(view), wordView_(wordView) {}

    void start(const Node& node, Cursor& cursor) const { cursor.start(view_, node); }
    bool next(const Node& parent, Cursor& cursor, Node& child) const { return cursor.next(view_, parent, child); }
    const std::string& key(const Node& node) const { return storage::keyOf(view_, node); }
    bool holdsAnyRecord(const Node& node) const { return storage::holdsAnyRecord(view_, node); }
    std::pair<WordEntryProperties, double> mergeWord(const Node& node, EntryType type,
                                                    const std::vector<const LatinDictionary*>& dictionaries) const {
        return storage::mergeWordAt(view_, node, type, dictionaries);
    }
    double ngramFrequency(const Node& node, EntryType type, const std::vector<const LatinDictionary*>& dictionaries) const {
        return storage::ngramFrequencyAt(view_, node, type, dictionaries);
    }
    uint64_t scoreBound(const Node& node, const LatinDictionary* dictionary) const {
        if (storage::isImageDictionary(view_, dictionary)) return storage::imageScoreBound(view_, node);
        if (node.node == nullptr) return 0;
        const uint32_t bound = node.node->scoreBounds[scoreBoundSlot(dictionary->id)];
        return bound == unknownScoreBound ? std::numeric_limits<uint64_t>::max() : bound;
    }
    bool wordIsHidden(std::span<const std::string* const> keys, const std::vector<const LatinDictionary*>& dictionaries) const {
        storage::Position word = storage::rootPosition(root_, wordView_);
        for (const std::string* key : keys) {
            if (!word.inTrie() && !word.inImage()) return false;
            word = storage::childWithKey(wordView_, word, *key);
        }
        if (!word.inTrie() && !word.inImage()) return false;
        for (const LatinDictionary* dictionary : dictionaries) {
            if (storage::isImageDictionary(wordView_, dictionary)) {
                const storage::ImageRecord record = storage::imageRecordAt(wordView_, word);
                if (record.hasProperties && record.isHidden) return true;
                continue;
            }
            if (word.node == nullptr) continue;
            auto entry = word.node->properties.find(dictionary->id);
            if (entry != word.node->properties.end() && entry->second.word && entry->second.word->isHidden) return true;
        }
        return false;
    }

  private:
    TrieNode<>* root_;
    storage::View view_;
    storage::View wordView_;
};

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
template <class P, class S>
class Walk {
  public:
    using Node = typename S::Node;

    Walk(const S& storage, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
         std::size_t startRow, TransientSuggestionResults<TrieNode<>>& results,
         double floor = -std::numeric_limits<double>::infinity(),
         double enterCost = std::numeric_limits<double>::infinity(),
         std::size_t maxVisits = std::numeric_limits<std::size_t>::max())
        : storage_(storage),
          params_(params),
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
                denominators_.push_back({dictionary, static_cast<double>(denominator)});
            } else if (sum != 0 || count != 0) {
                // A table that cannot bound its entries: node bounds leave nothing out. (One
                // without any entry of the type gives none of its nodes a frequency.)
                nodeBoundsKnown_ = false;
            }
        }
    }

    void run(const Node& start) {
        push(start);
        bool isPrefixMatch = false;
        if (!visit(startRow_, false, isPrefixMatch)) return;
        path_[0].isPrefixMatch = isPrefixMatch;

        Node child{};
        while (depth_ > 0) {
            if (visits_ > maxVisits_) return;
            Frame& top = path_[depth_ - 1];
            if (!top.started) {
                storage_.start(top.node, top.cursor);
                top.started = true;
            }
            if (!top.isPrefixMatch && childrenCannotStay()) {
                --depth_;
                continue;
            }
            if (!storage_.next(top.node, top.cursor, child)) {
                --depth_;
                continue;
            }
            const std::string& childKey = storage_.key(child);
            // Control keys (the n-gram separator, the start-of-context token) are never entered.
            if (isControlKey(childKey)) continue;
            const bool belowPrefixMatch = top.isPrefixMatch;
            if (subtreeCannotStay(child, belowPrefixMatch)) continue;
            const std::size_t childRow = startRow_ + depth_;
            // Below a prefix match no decision reads the rows of deeper nodes, so they are not
            // computed; the candidate text comes from the path.
            if (!belowPrefixMatch) {
                state_.setTokenCharAt(childRow, childKey);
                if (!rowWithin(childRow, enterCost_)) continue;
            }
            push(child);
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

    struct Frame {
        Node node{};
        typename S::Cursor cursor{};
        // The cursor is started when the first child is asked for.
        bool started = false;
        // This node is a prefix match. Then so is every node below it, with the same cost: the
        // prefix test reads only rows 1 and n, which lie above it.
        bool isPrefixMatch = false;
        // The least cost share (cost / divisor) any offer at or below a child of this node can
        // have, from this node's row; NaN until first needed.
        double leastShareBelow = std::numeric_limits<double>::quiet_NaN();
        // confidenceOf(0, leastShareBelow): the least confidence of an offer below a child,
        // whatever its frequency. Set with leastShareBelow.
        double leastConfidenceBelow = std::numeric_limits<double>::quiet_NaN();
        // subtreeFrequencyBound of this node; NaN until first needed.
        double frequencyBound = std::numeric_limits<double>::quiet_NaN();
    };

    // The path is a vector used as a stack up to depth_, grown by doubling and never shrunk.
    void push(const Node& node) {
        if (depth_ == path_.size()) path_.resize(path_.empty() ? 64 : path_.size() * 2);
        Frame& frame = path_[depth_++];
        frame.node = node;
        frame.started = false;
        frame.isPrefixMatch = false;
        frame.leastShareBelow = std::numeric_limits<double>::quiet_NaN();
        frame.frequencyBound = std::numeric_limits<double>::quiet_NaN();
    }

    const Frame& top() const { return path_[depth_ - 1]; }

    // Tests and offers the node on top of the path; returns whether its children are visited.
    bool visit(std::size_t row, bool belowPrefixMatch, bool& isPrefixMatch) {
        ++visits_;
        if (params_.visitedNodes != nullptr) ++*params_.visitedNodes;
        const auto& distances = state_.distances;
        if (belowPrefixMatch) {
            isPrefixMatch = true;
            if (storage_.holdsAnyRecord(top().node)) offer(row, distances[n_][n_].cost, true);
            return !subtreeCannotStay(top().node, true);
        }
        double cost = distances[row][n_].cost;
        const bool isWholeWordMatch = row >= 1 && cost <= maxCostSum_;
        isPrefixMatch = completions_ && n_ < row && (n_ == 0 || distances[1][1].isPrefixEqualIgnoringCase) &&
                        distances[n_][n_].cost <= maxCostSum_;
        if (isPrefixMatch) cost = distances[n_][n_].cost;
        if ((isPrefixMatch || isWholeWordMatch) && storage_.holdsAnyRecord(top().node)) {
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
    bool subtreeCannotStay(const Node& node, bool belowPrefixMatch) {
        if (limit_ == 0) return true;
        const double threshold = stayThreshold();
        if (!(threshold > -std::numeric_limits<double>::infinity()) || !nodeBoundsKnown_) return false;
        double share;
        if (belowPrefixMatch) {
            share = state_.distances[n_][n_].cost / static_cast<double>(std::max(n_, std::size_t{1}));
        } else {
            if (!costBounds_.known) return false;
            const Frame& parent = prepareTopShare();
            // Even a frequency of 0 reaches the threshold with this share, so every frequency
            // does (the confidence never falls as the frequency grows): the child's own bound,
            // a read of memory the walk has not touched yet, is not needed.
            if (parent.leastConfidenceBelow >= threshold) return false;
            share = parent.leastShareBelow;
        }
        const double frequency = subtreeFrequencyBound(node);
        const double best = confidenceOf(frequency, share);
        return best < threshold;  // false for NaN
    }

    // Whether no child left of the node on top of the path could stay: subtreeCannotStay for
    // each child, judged by the node's own frequency bound, which is at least every child's.
    // Every child is judged with the same least share (from the node's row), and the threshold
    // only rises during a walk, so once this holds for the node it holds for each child left,
    // and the walk skips them without reading each child's bound (a cache miss per child in a
    // mapped image). The bound is read once per node and kept in its frame.
    bool childrenCannotStay() {
        if (limit_ == 0) return true;
        const double threshold = stayThreshold();
        if (!(threshold > -std::numeric_limits<double>::infinity()) || !nodeBoundsKnown_ || !costBounds_.known) {
            return false;
        }
        Frame& frame = prepareTopShare();
        if (frame.leastConfidenceBelow >= threshold) return false;
        if (std::isnan(frame.frequencyBound)) frame.frequencyBound = subtreeFrequencyBound(frame.node);
        return confidenceOf(frame.frequencyBound, frame.leastShareBelow) < threshold;  // false for NaN
    }

    // The confidence an offer must reach to stay: the floor, or the collector's least
    // confidence once it is full and higher; minus infinity while nothing can be left out.
    double stayThreshold() const {
        double threshold = floor_;
        if (results_.candidates.size() >= limit_ && !(results_.minConfidence <= threshold)) {
            threshold = results_.minConfidence;
        }
        return threshold;
    }

    // The frame on top of the path with its leastShareBelow (and leastConfidenceBelow) computed
    // from its row, once.
    Frame& prepareTopShare() {
        Frame& frame = path_[depth_ - 1];
        if (std::isnan(frame.leastShareBelow)) {
            frame.leastShareBelow = leastShareBelow(startRow_ + depth_ - 1);
            frame.leastConfidenceBelow = confidenceOf(0.0, frame.leastShareBelow);
        }
        return frame;
    }

    // The largest frequency that an entry at or below `node` can have in any listed
    // dictionary: (bound + 1) / (sum + count) with the same integers the frequency is computed
    // from, so it is exact; raised by a few units in the last place because the mean over
    // more than two dictionaries may round above the largest of its terms.
    double subtreeFrequencyBound(const Node& node) const {
        double bound = 0.0;
        for (const Denominator& d : denominators_) {
            const uint64_t score = storage_.scoreBound(node, d.dictionary);
            if (score == std::numeric_limits<uint64_t>::max()) return std::numeric_limits<double>::infinity();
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
        const Node& node = top().node;
        // The typed word itself is never a correction of itself; a path equal to it only
        // ignoring case is. At row n, D[n][n].isPrefixEqual says exactly that the path equals
        // the typed word grapheme by grapheme.
        if (correctionsOnly_ && row == n_ && state_.distances[n_][n_].isPrefixEqual) return;

        double frequency;
        if constexpr (std::is_same_v<P, WordEntryProperties>) {
            const auto [merged, meanFrequency] = storage_.mergeWord(node, state_.entryType, params_.dictionaries);
            if (!(meanFrequency > 0)) return;
            if (merged.isPossiblyOffensive && !params_.flags.allowOffensive()) return;
            if (merged.isHidden && !params_.flags.allowHidden()) return;
            frequency = meanFrequency;
        } else {
            frequency = storage_.ngramFrequency(node, state_.entryType, params_.dictionaries);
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
    bool pathWordIsHidden() {
        pathKeys_.clear();
        for (std::size_t r = 1; r <= startRow_; ++r) pathKeys_.push_back(&state_.cachedToken[r]);
        for (std::size_t k = 1; k < depth_; ++k) pathKeys_.push_back(&storage_.key(path_[k].node));
        return storage_.wordIsHidden(pathKeys_, params_.dictionaries);
    }

    // The graphemes 1..row of the path: those above the start of this walk from the state, the
    // rest from the path (whose first frame, the start node, contributes no key).
    std::string pathText() const {
        std::size_t size = 0;
        for (std::size_t r = 1; r <= startRow_; ++r) size += state_.cachedToken[r].size();
        for (std::size_t k = 1; k < depth_; ++k) size += storage_.key(path_[k].node).size();
        std::string text;
        text.reserve(size);
        for (std::size_t r = 1; r <= startRow_; ++r) text += state_.cachedToken[r];
        for (std::size_t k = 1; k < depth_; ++k) text += storage_.key(path_[k].node);
        return text;
    }

    const S& storage_;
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
        const LatinDictionary* dictionary;
        double value;
    };
    std::vector<Denominator> denominators_;
    bool nodeBoundsKnown_ = true;
    std::vector<Frame> path_;
    std::vector<const std::string*> pathKeys_;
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
template <class P, class S>
double seedFloor(const S& storage, const typename S::Node& node, const RecursiveFuzzySearchParams& params,
                 RecursiveFuzzySearchState& state, std::size_t row) {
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
    Walk<P, S> scout(storage, params, state, row, scouted, none, enterCost, scoutMaxVisits);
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

template <class P, class S>
void search(const S& storage, const typename S::Node& node, const RecursiveFuzzySearchParams& params,
            RecursiveFuzzySearchState& state, std::size_t row) {
    const double floor = seedFloor<P>(storage, node, params, state, row);
    Walk<P, S>(storage, params, state, row, *params.results, floor).run(node);
}

}  // namespace

namespace detail {

void fuzzySearchWords(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                      std::size_t row) {
    search<WordEntryProperties>(TrieStorage(params), node, params, state, row);
}

void fuzzySearchNgrams(TrieNode<>* node, const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state,
                       std::size_t row) {
    search<NgramEntryProperties>(TrieStorage(params), node, params, state, row);
}

void fuzzySearchWordsMerged(const storage::View& view, const storage::Position& start,
                            const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state) {
    search<WordEntryProperties>(MergedStorage(params, view, view), start, params, state, 0);
}

void fuzzySearchNgramsMerged(const storage::View& view, const storage::View& wordView, const storage::Position& start,
                             const RecursiveFuzzySearchParams& params, RecursiveFuzzySearchState& state) {
    search<NgramEntryProperties>(MergedStorage(params, view, wordView), start, params, state, 0);
}

std::pair<WordEntryProperties, double> mergeWordProperties(TrieNode<>* node, EntryType entryType,
                                                           const std::vector<const LatinDictionary*>& dictionaries) {
    return mergeWord(node, entryType, dictionaries);
}

}  // namespace detail
}  // namespace zyn::nlp
