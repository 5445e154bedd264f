#include "nlp/ranking/candidate_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/ranking/case_folding.hpp"

namespace zyn::nlp::ranking {

namespace {

constexpr double negativeInfinity = -std::numeric_limits<double>::infinity();
constexpr double positiveInfinity = std::numeric_limits<double>::infinity();
constexpr uint32_t noNode = 0xFFFFFFFFu;

// What the error model needs of one key (a candidate grapheme) against the typed graphemes,
// computed once per key and search: the substitution cost for each typed grapheme, and bit
// masks over the typed positions.
struct KeyInfo {
    const std::string* key = nullptr;
    std::size_t substitutions = 0;  // offset of its n costs in KeySet::costs
    uint64_t equal = 0;             // typed grapheme i equals the key
    uint64_t near = 0;              // the key-proximity map lists typed grapheme i next to the key
    bool vowel = false;
    bool apostrophe = false;
    // Every typed grapheme is an ordinary other key for it (no equal, case, neighbour or vowel
    // relation, not an apostrophe): all such keys align alike.
    bool generic = false;
};

// The keys a search met, by content (a key of the trie and the same key of the image are one).
class KeySet {
  public:
    void reset(std::span<const std::string> typed, const RankingWeights& weights, const KeyProximityChecker* proximity) {
        typed_ = typed;
        weights_ = &weights;
        proximity_ = proximity != nullptr && proximity->enabled ? proximity : nullptr;
        infos_.clear();
        costs_.clear();
        byKey_.clear();
        byImageKey_.clear();
    }

    // The index of `key`'s info; `imageKeyId` is the key's id in the view's image, or -1.
    uint32_t indexOf(const std::string& key, int32_t imageKeyId) {
        if (imageKeyId >= 0) {
            const auto id = static_cast<std::size_t>(imageKeyId);
            if (id < byImageKey_.size() && byImageKey_[id] != noNode) return byImageKey_[id];
        }
        uint32_t index;
        const auto found = byKey_.find(std::string_view(key));
        if (found != byKey_.end()) {
            index = found->second;
        } else {
            index = make(key);
            byKey_.emplace(std::string_view(*infos_[index].key), index);
        }
        if (imageKeyId >= 0) {
            const auto id = static_cast<std::size_t>(imageKeyId);
            if (id >= byImageKey_.size()) byImageKey_.resize(id + 1, noNode);
            byImageKey_[id] = index;
        }
        return index;
    }

    const KeyInfo& operator[](uint32_t index) const { return infos_[index]; }
    const double* substitutionCosts(uint32_t index) const { return costs_.data() + infos_[index].substitutions; }

  private:
    uint32_t make(const std::string& key) {
        const RankingWeights& w = *weights_;
        KeyInfo info;
        info.key = &key;
        info.vowel = detail::isVowel(key);
        info.apostrophe = key == "'" || key == "\u2019";
        info.substitutions = costs_.size();
        const std::vector<std::string>* neighbours = proximity_ != nullptr ? proximity_->neighboursOf(key) : nullptr;
        const auto listed = [&](const std::string& t) {
            if (neighbours == nullptr) return false;
            return std::find(neighbours->begin(), neighbours->end(), t) != neighbours->end();
        };
        std::string lower;
        for (std::size_t i = 0; i < typed_.size(); ++i) {
            const std::string& t = typed_[i];
            if (t == key) info.equal |= uint64_t{1} << i;
            if (listed(t)) info.near |= uint64_t{1} << i;
            // As TouchErrorModel::substitution, for typed grapheme t where `key` was meant.
            double cost;
            if (t == key) {
                cost = 0.0;
            } else if (detail::equalIgnoringCase(t, key)) {
                lower = key;
                str::lowercase(lower);
                cost = lower == t ? w.caseLowered : w.caseRaised;
            } else if (listed(t)) {
                cost = w.substituteNeighbour;
            } else if (detail::isVowel(t) && info.vowel) {
                cost = w.substituteVowel;
            } else {
                cost = w.substituteOther;
            }
            costs_.push_back(cost);
        }
        info.generic = !info.apostrophe && info.equal == 0 && info.near == 0;
        for (std::size_t i = 0; i < typed_.size() && info.generic; ++i) {
            info.generic = costs_[info.substitutions + i] == w.substituteOther && !(info.vowel && detail::isVowel(typed_[i]));
        }
        infos_.push_back(info);
        return static_cast<uint32_t>(infos_.size() - 1);
    }

    std::span<const std::string> typed_;
    const RankingWeights* weights_ = nullptr;
    const KeyProximityChecker* proximity_ = nullptr;
    std::vector<KeyInfo> infos_;
    std::vector<double> costs_;
    std::unordered_map<std::string_view, uint32_t> byKey_;
    std::vector<uint32_t> byImageKey_;
};

// One path of the search.
struct Node {
    storage::Position position;
    uint32_t parent = noNode;
    uint32_t key = noNode;  // KeySet index of the path's last key (noNode for the root)
    uint32_t depth = 0;
    // Offset in Scratch::columns of column depth - 1 of the alignment, computed knowing the
    // path's last key (so final): at(i, depth - 1) for i = 0..n. None for the root.
    std::size_t column = 0;
    // Offset in Scratch::places of the path's place below every context start.
    std::size_t places = 0;
    // max over j = 1 .. depth - 1 of at(n, j) - completionPerLetter * j (for the bound of the
    // completions that end above the path).
    double completionsAbove = negativeInfinity;
    // The path spells the first `depth` typed graphemes.
    bool typedPrefix = true;
    // The n-gram part of the language bound of the words at or below the path (ngramLanguageBound
    // of its places): also a bound for every path below it.
    double ngramLanguage = std::numeric_limits<double>::infinity();
};

struct Open {
    double bound;
    uint32_t node;
    bool operator<(const Open& other) const { return bound < other.bound; }
};

// What a thread's scratch keeps between searches at most. A search of a token no word is near
// may open hundreds of thousands of paths (tens of megabytes of columns); keeping that much per
// thread for the rest of the process would cost more than allocating it again on the rare
// search that needs it. 1 MiB holds the paths of an ordinary keystroke's search many times over.
constexpr std::size_t retainedScratchBytes = std::size_t{1} << 20;

template <class T>
std::size_t capacityBytes(const std::vector<T>& v) {
    return v.capacity() * sizeof(T);
}

struct Scratch {
    KeySet keys;
    std::vector<Node> nodes;
    std::vector<double> columns;
    std::vector<storage::Position> places;
    std::vector<Open> open;
    std::vector<double> column;     // a word's last column, a column for a bound
    std::vector<double> candidate;  // a child's stored column before it is kept
    std::vector<double> generic;    // the stored column of the expansion's generic children
    std::vector<double> genericHere;   // their column for the best next key (boundBelow)
    std::vector<double> any;        // the expanded path's column for the best next key
    std::vector<double> rest;       // restBound's answer
    std::vector<double> parentStored;  // the expanded path's stored column, for swaps
    std::vector<double> counts;
    std::vector<const std::string*> path;
    CandidateSearchStatistics statistics;

    // The bytes of the per-path storage: what grows with the number of paths.
    std::size_t pathBytes() const {
        return capacityBytes(nodes) + capacityBytes(columns) + capacityBytes(places) + capacityBytes(open);
    }
    // Frees the per-path storage when it holds more than retainedScratchBytes.
    void trim() {
        if (pathBytes() <= retainedScratchBytes) return;
        std::vector<Node>().swap(nodes);
        std::vector<double>().swap(columns);
        std::vector<storage::Position>().swap(places);
        std::vector<Open>().swap(open);
    }
};

Scratch& threadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// Whether `a` ranks before `b`: a higher score, or an equal one and a smaller text.
bool ranksBefore(const FoundCandidate& a, const FoundCandidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.text < b.text;
}

class Search {
  public:
    Search(const CandidateSearchRequest& request, std::size_t limit, Scratch& scratch)
        : r_(request), w_(*request.weights), limit_(limit), s_(scratch), n_(request.typed.size()) {
        s_.keys.reset(request.typed, w_, request.proximity);
        s_.nodes.clear();
        s_.columns.clear();
        s_.places.clear();
        s_.open.clear();
        s_.statistics = {};
        // The typed graphemes' own facts: an extra grapheme equal to the one typed before it,
        // and vowels.
        for (std::size_t i = 0; i < n_; ++i) {
            if (i >= 1 && request.typed[i] == request.typed[i - 1]) typedDoubled_ |= uint64_t{1} << i;
            if (detail::isVowel(request.typed[i])) typedVowel_ |= uint64_t{1} << i;
        }
        // With the image's key masks, a typed grapheme whose class no key below a path has
        // cannot be matched there: its cheapest edit bounds what it still costs (restBound).
        // Only for longer typed words (see keyMasksFromTyped).
        masks_ = request.view.image != nullptr && request.view.image->hasKeyMasks() && n_ >= keyMasksFromTyped
                     ? request.view.image
                     : nullptr;
        typedClass_.assign(n_, 0);
        typedNear_.assign(n_, 0);
        for (std::size_t i = 0; i < n_ && masks_ != nullptr; ++i) {
            typedClass_[i] = image::keyClassOf(request.typed[i]);
            typedClasses_ |= uint32_t{1} << typedClass_[i];
            if (request.proximity != nullptr && request.proximity->enabled) {
                for (const auto& [key, neighbours] : request.proximity->mapping) {
                    if (std::find(neighbours.begin(), neighbours.end(), request.typed[i]) != neighbours.end()) {
                        typedNear_[i] |= image::keyClassBit(key);
                    }
                }
            }
        }
        s_.rest.assign(n_ + 1, 0.0);
        // The bounds need every weight to be a log-probability (at most 0): a further edit then
        // never raises a score. Other weights are used as given, with no search bound.
        const double weights[] = {w_.substituteNeighbour, w_.substituteOther, w_.substituteVowel, w_.caseLowered,
                                  w_.caseRaised,          w_.insertDoubled,   w_.insertNeighbour,  w_.insertOther,
                                  w_.insertVowel,         w_.deleteLetter,    w_.deleteVowel,      w_.deleteDoubled,
                                  w_.deleteApostrophe,    w_.transpose,       w_.completionBase,   w_.completionPerLetter};
        boundsKnown_ = w_.lmWeight >= 0 && std::isfinite(w_.lmWeight) && std::isfinite(w_.typedWordBonus);
        for (double weight : weights) boundsKnown_ = boundsKnown_ && weight <= 0 && std::isfinite(weight);
        // The context levels and their views.
        const BackoffLanguageModel& model = *request.model;
        for (std::size_t level = 0; level < model.levelCount(); ++level) {
            for (const storage::ContextStart& start : model.levelStarts(level)) {
                starts_.push_back({level, start.viewFor(request.view), &start});
            }
        }
        levels_ = model.levelCount();
        // After the last typed grapheme a longer word needs one more grapheme: a missing letter,
        // or the first letter of a completion.
        lastRowStep_ = std::max({w_.deleteLetter, w_.deleteVowel, w_.deleteDoubled, w_.deleteApostrophe});
        if (request.completions) lastRowStep_ = std::max(lastRowStep_, w_.completionBase + w_.completionPerLetter);
        for (const LatinDictionary* dictionary : *request.dictionaries) {
            const int64_t sum = nlp::detail::valueOrZero(dictionary->scoreSums, EntryType::word());
            const int64_t count = nlp::detail::valueOrZero(dictionary->entryCounts, EntryType::word());
            wordDenominators_.push_back(static_cast<double>(nlp::detail::wrappingAdd(sum, count)));
        }
        // The column of an empty alignment: row i costs the insertions of the first i typed
        // graphemes, which depend on the first key; made per child of the root.
    }

    void run(std::vector<FoundCandidate>& out) {
        out.clear();
        if (limit_ == 0) return;
        Node root;
        root.position = storage::rootPosition(r_.root, r_.view);
        root.places = s_.places.size();
        for (const Start& start : starts_) s_.places.push_back(start.start->startFor(start.view));
        root.typedPrefix = true;
        root.ngramLanguage = ngramLanguageBound(root.places);
        s_.nodes.push_back(root);
        s_.open.push_back({positiveInfinity, 0});
        while (!s_.open.empty()) {
            std::pop_heap(s_.open.begin(), s_.open.end());
            const Open top = s_.open.back();
            s_.open.pop_back();
            if (full() && below(top.bound)) break;
            if (r_.maxExpansions != 0 && s_.statistics.expanded >= r_.maxExpansions) break;
            expand(top.node);
        }
        std::sort(kept_.begin(), kept_.end(), ranksBefore);
        // Words found before a much better one are left out too: the margin holds for all.
        if (std::isfinite(r_.margin) && !kept_.empty()) {
            const double floor = kept_.front().score - r_.margin;
            while (kept_.back().score < floor) kept_.pop_back();
        }
        out = std::move(kept_);
    }

  private:
    struct Start {
        std::size_t level;
        storage::View view;
        const storage::ContextStart* start;
    };

    // Whether anything can be left out yet: the kept list is full, or holds a word that makes
    // words far below it not worth finding.
    bool full() const { return kept_.size() >= limit_ || (best_ > negativeInfinity && r_.margin < positiveInfinity); }
    // Whether a path whose words score at most `bound` cannot matter: it cannot enter the full
    // kept list, and its words would score more than the margin below the best word found.
    bool below(double bound) const {
        if (!boundsKnown_) return false;
        double least = best_ - r_.margin;
        if (kept_.size() >= limit_) least = std::max(least, kept_.front().score);  // kept_ is a heap, worst first
        return bound + 1e-9 * (1.0 + std::abs(least)) < least;
    }

    const double* columnOf(uint32_t node) const { return s_.columns.data() + s_.nodes[node].column; }

    // at(i, j) for i = 0..n into `out`: column j of the alignment from column j - 1 (`previous`)
    // and j - 2 (`before`, for swaps), with c_j = `key`, c_(j-1) = `previousKey` and the key
    // after c_j, `next` (noNode at the word's end). As TouchErrorModel::score, term for term.
    // `next` may also be anyKey: the best the column can be for any key after c_j.
    static constexpr uint32_t anyKey = noNode - 1;

    void column(const double* previous, const double* before, uint32_t key, uint32_t previousKey, uint32_t next,
                std::size_t j, double* out) const {
        const KeySet& keys = s_.keys;
        const KeyInfo& k = keys[key];
        const bool any = next == anyKey;
        const KeyInfo* x = (next != noNode && !any) ? &keys[next] : nullptr;
        const KeyInfo* q = previousKey != noNode ? &keys[previousKey] : nullptr;
        // Candidate grapheme j missing.
        double deletion;
        if (k.apostrophe) {
            deletion = w_.deleteApostrophe;
        } else {
            deletion = w_.deleteLetter;
            const bool doubled = (q != nullptr && previousKey == key) || (x != nullptr && next == key) || any;
            if (doubled) deletion = std::max(deletion, w_.deleteDoubled);
            if (k.vowel) deletion = std::max(deletion, w_.deleteVowel);
        }
        const double* substitution = keys.substitutionCosts(key);
        const uint64_t nearNext = any ? ~uint64_t{0} : (x != nullptr ? x->near : 0);
        out[0] = previous[0] + deletion;
        for (std::size_t i = 1; i <= n_; ++i) {
            const uint64_t bit = uint64_t{1} << (i - 1);
            double best = previous[i - 1] + substitution[i - 1];
            best = std::max(best, out[i - 1] + insertion(bit, k.equal, k.near | nearNext));
            best = std::max(best, previous[i] + deletion);
            if (i >= 2 && j >= 2 && q != nullptr && (q->equal & bit) != 0 && (k.equal & (bit >> 1)) != 0 &&
                (typedDoubled_ & bit) == 0) {
                best = std::max(best, before[i - 2] + w_.transpose);
            }
            out[i] = best;
        }
    }

    // Column 0: the typed graphemes before the first candidate grapheme, `next`.
    void firstColumn(uint32_t next, double* out) const {
        const uint64_t nearNext = next == anyKey ? ~uint64_t{0} : next != noNode ? s_.keys[next].near : 0;
        out[0] = 0.0;
        for (std::size_t i = 1; i <= n_; ++i) {
            const uint64_t bit = uint64_t{1} << (i - 1);
            out[i] = out[i - 1] + insertion(bit, 0, nearNext);
        }
    }

    // An extra typed grapheme (the one of `bit`): doubled when it equals the typed grapheme
    // before it or the candidate grapheme before it, near when a candidate grapheme beside it
    // lists it.
    double insertion(uint64_t bit, uint64_t equalBefore, uint64_t near) const {
        double best = w_.insertOther;
        if (((typedDoubled_ | equalBefore) & bit) != 0) best = std::max(best, w_.insertDoubled);
        if ((near & bit) != 0) best = std::max(best, w_.insertNeighbour);
        if ((typedVowel_ & bit) != 0) best = std::max(best, w_.insertVowel);
        return best;
    }

    // What the language model can still give a word at or below a path, times lmWeight, in two
    // parts: through the n-grams of its contexts (from the path's place below every context
    // start), and through its own frequency (from the word walk's position).
    double ngramLanguageBound(std::size_t places) {
        if (!boundsKnown_) return positiveInfinity;
        const auto& dictionaries = *r_.dictionaries;
        const BackoffLanguageModel& model = *r_.model;
        double best = negativeInfinity;
        std::size_t first = 0;
        for (std::size_t level = 0; level < levels_; ++level) {
            const std::span<const double> totals = model.levelTotals(level);
            for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                if (!(totals[d] > 0)) continue;
                double sum = 0;
                for (std::size_t s = first; s < starts_.size() && starts_[s].level == level; ++s) {
                    const storage::Position& place = s_.places[places + s];
                    if (!place.inTrie() && !place.inImage()) continue;
                    const double bound = ngramBound(starts_[s].view, place, dictionaries[d]);
                    if (bound == positiveInfinity) return positiveInfinity;
                    sum += bound;
                }
                if (sum > 0) best = std::max(best, std::log(sum / totals[d]) + static_cast<double>(level) * model.backoff());
            }
            while (first < starts_.size() && starts_[first].level == level) ++first;
        }
        return best == negativeInfinity ? negativeInfinity : w_.lmWeight * best;
    }

    double wordLanguageBound(const storage::Position& position) const {
        if (!boundsKnown_) return positiveInfinity;
        const auto& dictionaries = *r_.dictionaries;
        double frequency = 0;
        for (std::size_t d = 0; d < dictionaries.size(); ++d) {
            const double bound = wordBound(position, dictionaries[d]);
            if (bound == positiveInfinity) return positiveInfinity;
            if (wordDenominators_[d] > 0) frequency = std::max(frequency, (bound + 1.0) / wordDenominators_[d]);
        }
        if (!(frequency > 0)) return negativeInfinity;
        return w_.lmWeight * (std::log(frequency) + static_cast<double>(levels_) * r_.model->backoff());
    }

    // The bound of `dictionary`'s n-gram counts at and below a place of a continuation walk.
    double ngramBound(const storage::View& view, const storage::Position& place, const LatinDictionary* dictionary) const {
        uint64_t bound = 0;
        if (storage::isImageDictionary(view, dictionary)) {
            bound = storage::imageScoreBound(view, place);
        } else if (place.node != nullptr) {
            const uint32_t trie = place.node->scoreBounds[scoreBoundSlot(dictionary->id)];
            bound = trie == unknownScoreBound ? std::numeric_limits<uint64_t>::max() : trie;
        }
        return bound == std::numeric_limits<uint64_t>::max() ? positiveInfinity : static_cast<double>(bound);
    }

    // The bound of `dictionary`'s word scores at and below a position of the word walk.
    double wordBound(const storage::Position& position, const LatinDictionary* dictionary) const {
        uint64_t bound = 0;
        if (storage::isImageDictionary(r_.view, dictionary)) {
            bound = storage::imageScoreBound(r_.view, position);
        } else if (position.node != nullptr) {
            const uint32_t trie = position.node->scoreBounds[scoreBoundSlot(dictionary->id)];
            bound = trie == unknownScoreBound ? std::numeric_limits<uint64_t>::max() : trie;
        }
        return bound == std::numeric_limits<uint64_t>::max() ? positiveInfinity : static_cast<double>(bound);
    }

    // What any word strictly below a path (longer than it) can score at most. `last` is the
    // path's stored column (depth - 1) and `previous` the one before it (null above depth 2);
    // the alignment of a longer word passes through column `depth` (whatever key comes next, so
    // computed for the best next key) or jumps over it with a swap from column depth - 1. From
    // a cell with typed graphemes left, further edits cost at most 0; from the last row, the
    // word's next grapheme is a missing letter or the start of a completion.
    // `here` is left in Scratch::column for boundBelowFrom.
    double boundBelow(const double* last, const double* previous, const Node& node, double language) {
        if (!boundsKnown_) return positiveInfinity;
        if (n_ == 0) return boundBelowFrom(nullptr, last, node, language);
        double* here = s_.column.data();
        const uint32_t previousKey = node.depth >= 2 ? s_.nodes[node.parent].key : noNode;
        column(last, previous, node.key, previousKey, anyKey, node.depth, here);
        return boundBelowFrom(here, last, node, language);
    }

    // boundBelow from the path's column `depth` for the best next key.
    double boundBelowFrom(const double* here, const double* last, const Node& node, double language) {
        const double bonus = (node.typedPrefix && node.depth < n_) ? std::max(0.0, w_.typedWordBonus) : 0.0;
        if (n_ == 0) return language + bonus;  // with nothing typed the model has no error term
        const double* rest = restBound(maskOf(node.position), node.key);
        double error = negativeInfinity;
        for (std::size_t i = 0; i < n_; ++i) error = std::max(error, here[i] + rest[i]);
        error = std::max(error, here[n_] + lastRowStep_);
        for (std::size_t i = 0; i + 2 <= n_; ++i) error = std::max(error, last[i] + w_.transpose + rest[i + 2]);
        if (r_.completions && node.completionsAbove > negativeInfinity) {
            // A completion that ends above the path, for the shortest word below it.
            error = std::max(error, node.completionsAbove + w_.completionBase +
                                        w_.completionPerLetter * static_cast<double>(node.depth + 1));
        }
        return error + language + bonus;
    }

    void expand(uint32_t parentIndex) {
        ++s_.statistics.expanded;
        const storage::View& view = r_.view;
        storage::ChildCursor cursor;
        // The parent's data is copied out: creating children grows the vectors.
        const Node parent = s_.nodes[parentIndex];
        cursor.start(view, parent.position);
        storage::Position child;
        s_.column.resize(n_ + 1);
        s_.candidate.resize(n_ + 1);
        s_.generic.resize(2 * (n_ + 1));
        s_.any.resize(n_ + 1);
        const uint32_t previousKey = parent.depth >= 2 ? s_.nodes[parent.parent].key : noNode;
        // The children whose keys stand in no relation to the typed graphemes align alike, but
        // for a missing vowel costing what a missing consonant does not: their stored column,
        // their own word's error and the error bound below them are computed once per
        // expansion for the vowels and once for the other keys.
        // A cheap bound of each child before its columns are made (see childErrorBound).
        const bool prefilter = boundsKnown_ && n_ > 0;
        if (prefilter) prepareChildBounds(parent, parentIndex);
        bool genericReady[2] = {false, false};
        s_.genericHere.resize(2 * (n_ + 1));
        OwnError genericOwn[2];
        double genericBelow[2] = {negativeInfinity, negativeInfinity};
        double genericCompletionsAbove[2] = {negativeInfinity, negativeInfinity};
        while (cursor.next(view, parent.position, child)) {
            const std::string& key = storage::keyOf(view, child);
            if (isControlKey(key)) continue;
            if (r_.prefixOnly && parent.depth < n_ && key != r_.typed[parent.depth]) continue;
            const int32_t imageKey = child.inImage() ? static_cast<int32_t>(view.image->keyId(child.image)) : -1;
            const uint32_t keyIndex = s_.keys.indexOf(key, imageKey);
            const bool generic = s_.keys[keyIndex].generic && keyIndex != parent.key;
            const int kind = s_.keys[keyIndex].vowel ? 1 : 0;
            if (prefilter && full()) {
                const bool mayBeTyped = parent.typedPrefix && parent.depth < n_ && key == r_.typed[parent.depth];
                const double error =
                    childErrorBound(keyIndex, maskOf(child)) + (mayBeTyped ? std::max(0.0, w_.typedWordBonus) : 0.0);
                if (below(error + parent.ngramLanguage) && below(error + wordLanguageBound(child))) continue;
            }
            Node node;
            node.position = child;
            node.parent = parentIndex;
            node.key = keyIndex;
            node.depth = parent.depth + 1;
            node.typedPrefix = parent.typedPrefix && parent.depth < n_ && key == r_.typed[parent.depth];
            const double* previous = parent.depth >= 1 ? s_.columns.data() + parent.column : nullptr;
            const double* before = parent.depth >= 2 ? s_.columns.data() + s_.nodes[parent.parent].column : nullptr;
            const bool mayBeWord = mayScore(child);
            const bool mayHaveBelow = hasChildren(child);
            double* stored = generic ? s_.generic.data() + kind * (n_ + 1) : s_.candidate.data();
            OwnError own;
            double errorBelow = negativeInfinity;
            if (!generic || !genericReady[kind]) {
                // The child's column: column `parent.depth` knowing the child's key.
                if (parent.depth == 0) {
                    firstColumn(keyIndex, stored);
                } else {
                    column(previous, before, parent.key, previousKey, keyIndex, parent.depth, stored);
                }
                node.completionsAbove = parent.completionsAbove;
                if (parent.depth >= 1) {
                    node.completionsAbove =
                        std::max(node.completionsAbove, stored[n_] - w_.completionPerLetter * static_cast<double>(parent.depth));
                }
                // Computed for generic children even when this one lacks a word or children:
                // the next generic child may have them.
                if (mayBeWord || generic) own = ownError(node, stored, previous);
                if (mayHaveBelow || generic) errorBelow = boundBelow(stored, previous, node, 0.0);
                if (generic) {
                    if (n_ > 0) std::copy_n(s_.column.begin(), n_ + 1, s_.genericHere.begin() + kind * (n_ + 1));
                    genericReady[kind] = true;
                    genericOwn[kind] = own;
                    genericBelow[kind] = errorBelow;
                    genericCompletionsAbove[kind] = node.completionsAbove;
                }
            } else {
                own = genericOwn[kind];
                errorBelow = genericBelow[kind];
                node.completionsAbove = genericCompletionsAbove[kind];
                // The bound below depends on what lies below this child, not only on its column.
                if (masks_ != nullptr && boundsKnown_ && n_ > 0 && mayHaveBelow) {
                    errorBelow = boundBelowFrom(s_.genericHere.data() + kind * (n_ + 1), stored, node, 0.0);
                }
            }
            if (!mayHaveBelow) errorBelow = negativeInfinity;
            // What the path's own word and the longer words below it can score. The language
            // bound is taken first from the path's own frequency and the n-gram bound of its
            // parent (which covers it); only a path that passes gets its places below the
            // contexts and the tighter n-gram bound they give.
            const double wordLanguage = wordLanguageBound(child);
            const double ownBonus = (node.typedPrefix && node.depth == n_) ? w_.typedWordBonus : 0.0;
            const auto ownPossible = [&](double ngramLanguage) {
                return mayBeWord && !(full() && below(own.logProbability + std::max(ngramLanguage, wordLanguage) + ownBonus));
            };
            const auto belowPossible = [&](double ngramLanguage) {
                return errorBelow > negativeInfinity && !(full() && below(errorBelow + std::max(ngramLanguage, wordLanguage)));
            };
            if (!ownPossible(parent.ngramLanguage) && !belowPossible(parent.ngramLanguage)) continue;
            // Its place below every context start.
            node.places = s_.places.size();
            for (std::size_t s = 0; s < starts_.size(); ++s) {
                const storage::Position& above = s_.places[parent.places + s];
                storage::Position place;
                if (above.inTrie() || above.inImage()) {
                    place = storage::childAt(starts_[s].view, above, above.inImage() ? child.image : DictionaryImage::none, key);
                }
                s_.places.push_back(place);
            }
            node.ngramLanguage = std::min(parent.ngramLanguage, ngramLanguageBound(node.places));
            const bool scoreIt = ownPossible(node.ngramLanguage);
            const bool openIt = belowPossible(node.ngramLanguage);
            if (!scoreIt && !openIt) {
                s_.places.resize(node.places);
                continue;
            }
            node.column = s_.columns.size();
            s_.columns.insert(s_.columns.end(), stored, stored + n_ + 1);
            const auto index = static_cast<uint32_t>(s_.nodes.size());
            s_.nodes.push_back(node);
            ++s_.statistics.created;
            if (scoreIt) score(index, own);
            if (!openIt) continue;
            s_.open.push_back({errorBelow + std::max(node.ngramLanguage, wordLanguage), index});
            std::push_heap(s_.open.begin(), s_.open.end());
        }
    }

    // The parent's column (its own key's) for the best next key, and what it gives every child
    // whatever its key: see childErrorBound.
    void prepareChildBounds(const Node& parent, uint32_t parentIndex) {
        double* any = s_.any.data();
        if (parent.depth == 0) {
            firstColumn(anyKey, any);
        } else {
            const double* previous = columnOf(parentIndex);
            const double* before = parent.depth >= 2 ? columnOf(parent.parent) : nullptr;
            const uint32_t previousKey = parent.depth >= 2 ? s_.nodes[parent.parent].key : noNode;
            column(previous, before, parent.key, previousKey, anyKey, parent.depth, any);
        }
        anyBest_ = negativeInfinity;
        for (std::size_t i = 0; i <= n_; ++i) anyBest_ = std::max(anyBest_, any[i]);
        // A swap of the child's key with the key after it jumps from the parent's column.
        anySwapBest_ = negativeInfinity;
        for (std::size_t i = 0; i + 2 <= n_; ++i) anySwapBest_ = std::max(anySwapBest_, any[i] + w_.transpose);
        // A swap of the child's key with the parent's jumps from the parent's stored column.
        swapBest_ = negativeInfinity;
        s_.parentStored.clear();
        if (parent.depth >= 1) {
            const double* stored = columnOf(parentIndex);
            if (masks_ != nullptr) s_.parentStored.assign(stored, stored + n_ + 1);
            for (std::size_t i = 0; i + 2 <= n_; ++i) swapBest_ = std::max(swapBest_, stored[i] + w_.transpose);
        }
        // Completions that end at the parent's key or above it, for the child's own word (the
        // shortest word at or below the child).
        completionBest_ = negativeInfinity;
        if (r_.completions) {
            if (parent.completionsAbove > negativeInfinity) {
                completionBest_ = parent.completionsAbove + w_.completionPerLetter * static_cast<double>(parent.depth + 1);
            }
            if (parent.depth >= 1) completionBest_ = std::max(completionBest_, any[n_] + w_.completionPerLetter);
            completionBest_ += w_.completionBase;
        }
    }

    // An upper bound of the error term of every word at or below a child with key `keyIndex`
    // of the parent prepareChildBounds saw: the child's column is at most, cell by cell, the
    // best of a substitution from the parent's best-case column, a missing letter next to it,
    // or a swap with the parent's key; a word below it may also swap the child's key with the
    // next one, jumping from the parent's column; insertions below a cell and every later step
    // only lower it (by restBound at least, for the keys below the child, `childMask`); and
    // the completions that end above the child.
    double childErrorBound(uint32_t keyIndex, uint32_t childMask) {
        const KeyInfo& k = s_.keys[keyIndex];
        const double* any = s_.any.data();
        double deletion;
        if (k.apostrophe) {
            deletion = w_.deleteApostrophe;
        } else {
            deletion = std::max(w_.deleteLetter, w_.deleteDoubled);
            if (k.vowel) deletion = std::max(deletion, w_.deleteVowel);
        }
        const double* substitution = s_.keys.substitutionCosts(keyIndex);
        if (restIsZero(childMask)) {
            double best = std::max({anyBest_ + deletion, swapBest_, anySwapBest_, completionBest_});
            for (std::size_t i = 0; i < n_; ++i) best = std::max(best, any[i] + substitution[i]);
            return best;
        }
        const double* rest = restBound(childMask, keyIndex);
        double best = completionBest_;
        for (std::size_t i = 0; i <= n_; ++i) best = std::max(best, any[i] + deletion + rest[i]);
        for (std::size_t i = 0; i < n_; ++i) best = std::max(best, any[i] + substitution[i] + rest[i + 1]);
        for (std::size_t i = 0; i + 2 <= n_; ++i) best = std::max(best, any[i] + w_.transpose + rest[i + 2]);
        const std::vector<double>& stored = s_.parentStored;
        for (std::size_t i = 0; i + 2 <= n_ && !stored.empty(); ++i) best = std::max(best, stored[i] + w_.transpose + rest[i + 2]);
        return best;
    }

    // The classes of the keys below a position: all (unknown) where the trie holds the path,
    // since the trie keeps no masks.
    uint32_t maskOf(const storage::Position& position) const {
        if (masks_ == nullptr || position.inTrie() || !position.inImage()) return image::unknownKeyMask;
        return masks_->keyMask(position.image);
    }
    bool restIsZero(uint32_t mask) const { return (mask & typedClasses_) == typedClasses_; }

    // rest[i] for i = 0..n: an upper bound of what typed graphemes i..n-1 still cost in any
    // alignment with the keys below a path whose keys below are of the classes `mask` and whose
    // last key is `lastKey` (noNode for the root). A grapheme of a class in `mask` may be
    // matched (0); any other is substituted by a key below or typed as an extra grapheme, and
    // costs at most the likeliest of those edits that can apply: a neighbour or a vowel where a
    // key below (or, for an extra grapheme, the path's last key) allows it, a doubled grapheme
    // after an equal one, a case variant only through keys beyond ASCII (whose class says
    // nothing of their case). Swaps need both graphemes matched, so they count as matches.
    const double* restBound(uint32_t mask, uint32_t lastKey) {
        double* rest = s_.rest.data();
        rest[n_] = 0.0;
        if (restIsZero(mask)) {
            std::fill_n(rest, n_, 0.0);
            return rest;
        }
        const KeyInfo* last = lastKey != noNode ? &s_.keys[lastKey] : nullptr;
        const uint32_t around = mask | (last != nullptr ? image::keyClassBit(*last->key) : 0u);
        constexpr uint32_t vowels = (1u << ('a' - 'a')) | (1u << ('e' - 'a')) | (1u << ('i' - 'a')) |
                                    (1u << ('o' - 'a')) | (1u << ('u' - 'a'));
        constexpr uint32_t asciiLetters = (1u << 26) - 1;
        constexpr uint32_t beyondAscii = 1u << 30;
        for (std::size_t i = n_; i-- > 0;) {
            double cost = 0.0;
            if (((mask >> typedClass_[i]) & 1u) == 0) {
                const uint64_t bit = uint64_t{1} << i;
                cost = w_.insertOther;
                if ((typedDoubled_ & bit) != 0 || (last != nullptr && (last->equal & bit) != 0)) {
                    cost = std::max(cost, w_.insertDoubled);
                }
                if ((typedVowel_ & bit) != 0) cost = std::max(cost, w_.insertVowel);
                if ((typedNear_[i] & around) != 0) cost = std::max(cost, w_.insertNeighbour);
                if (mask != 0) {
                    cost = std::max(cost, w_.substituteOther);
                    if ((typedNear_[i] & mask) != 0) cost = std::max(cost, w_.substituteNeighbour);
                    if ((typedVowel_ & bit) != 0 && (mask & vowels) != 0) cost = std::max(cost, w_.substituteVowel);
                    const bool caseVariant =
                        typedClass_[i] == 30 ? (mask & asciiLetters) != 0 : (mask & beyondAscii) != 0;
                    if (caseVariant) cost = std::max({cost, w_.caseLowered, w_.caseRaised});
                }
            }
            rest[i] = rest[i + 1] + cost;
        }
        return rest;
    }

    struct OwnError {
        double logProbability = 0;
        bool isCompletion = false;
    };

    // log P(typed | the path's word), as TouchErrorModel::score: the last column with the word
    // ending here, and (for suggestions) the completions at j = 1 .. m - 1 in order, the first
    // best kept.
    // `previous`: the node's stored column; `before`: its parent's (null above depth 2).
    OwnError ownError(const Node& node, const double* previous, const double* before) {
        OwnError own;
        if (n_ == 0) return own;
        const Node& parent = s_.nodes[node.parent];
        double* last = s_.column.data();
        column(previous, before, node.key, node.depth >= 2 ? parent.key : noNode, noNode, node.depth, last);
        own.logProbability = last[n_];
        if (!r_.completions) return own;
        const std::size_t m = node.depth;
        // at(n, j) for j = m - 1 down to 1: the stored columns of the path, the node's own first.
        s_.counts.assign(m, 0.0);
        if (m >= 2) s_.counts[m - 1] = previous[n_];
        for (uint32_t at = node.parent; at != noNode && s_.nodes[at].depth >= 2; at = s_.nodes[at].parent) {
            const Node& on = s_.nodes[at];
            s_.counts[on.depth - 1] = s_.columns[on.column + n_];
        }
        for (std::size_t j = 1; j < m; ++j) {
            const double completion = s_.counts[j] + w_.completionBase + w_.completionPerLetter * static_cast<double>(m - j);
            if (completion > own.logProbability) {
                own.logProbability = completion;
                own.isCompletion = true;
            }
        }
        return own;
    }

    // Whether the position may hold a word of the listed dictionaries (a record there).
    bool mayScore(const storage::Position& position) const { return storage::holdsAnyRecord(r_.view, position); }

    bool hasChildren(const storage::Position& position) const {
        if (position.node != nullptr && !position.node->children.empty()) return true;
        return position.inImage() && r_.view.image->firstChild(position.image) != DictionaryImage::none;
    }

    // Scores the path as a word, if it is one, and keeps it when it ranks among the best.
    void score(uint32_t index, const OwnError& own) {
        const Node node = s_.nodes[index];
        const auto& dictionaries = *r_.dictionaries;
        const auto [merged, frequency] = storage::mergeWordAt(r_.view, node.position, EntryType::word(), dictionaries);
        if (!(frequency > 0)) return;
        const SuggestionRequestFlags& flags = r_.flags;
        if (merged.isPossiblyOffensive && !flags.allowOffensive()) return;
        if (merged.isHidden && !flags.allowHidden()) return;
        const bool isTyped = node.typedPrefix && node.depth == n_;
        if (isTyped && r_.excludeTyped) return;
        if (r_.prefixOnly && node.depth < n_) return;
        ++s_.statistics.scored;
        const double error = own.logProbability;
        const bool isCompletion = own.isCompletion;

        // The language model, as BackoffLanguageModel::logProbability.
        const BackoffLanguageModel& model = *r_.model;
        double language = negativeInfinity;
        double skipped = 0;
        std::size_t first = 0;
        for (std::size_t level = 0; level < levels_ && language == negativeInfinity; ++level) {
            const std::span<const double> totals = model.levelTotals(level);
            s_.counts.assign(dictionaries.size(), 0.0);
            bool any = false;
            for (double total : totals) any = any || total > 0;
            std::size_t s = first;
            for (; s < starts_.size() && starts_[s].level == level; ++s) {
                if (!any) continue;
                const storage::Position& place = s_.places[node.places + s];
                if (!place.inTrie() && !place.inImage()) continue;
                for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                    s_.counts[d] += static_cast<double>(storage::ngramScoreAt(starts_[s].view, place, dictionaries[d]));
                }
            }
            first = s;
            double best = 0;
            for (std::size_t d = 0; d < dictionaries.size(); ++d) {
                if (!(totals[d] > 0)) continue;
                best = std::max(best, s_.counts[d] / totals[d]);
            }
            if (best > 0) {
                language = std::log(best) + skipped * model.backoff();
            } else {
                skipped += 1;
            }
        }
        if (language == negativeInfinity) language = std::log(frequency) + skipped * model.backoff();

        FoundCandidate candidate;
        candidate.score = error + w_.lmWeight * language;
        if (isTyped) candidate.score += w_.typedWordBonus;
        if (std::isnan(candidate.score) || candidate.score == negativeInfinity) return;
        candidate.errorLogProbability = error;
        candidate.isCompletion = isCompletion;
        candidate.isTyped = isTyped;
        // The text, and whether it is the typed graphemes with capitals lowered.
        s_.path.clear();
        for (uint32_t at = index; at != 0; at = s_.nodes[at].parent) s_.path.push_back(s_.keys[s_.nodes[at].key].key);
        for (auto it = s_.path.rbegin(); it != s_.path.rend(); ++it) candidate.text += **it;
        if (!isTyped && node.depth == n_) {
            bool lowers = true;
            for (std::size_t k = 0; k < n_ && lowers; ++k) {
                const std::string& key = *s_.path[n_ - 1 - k];
                if (key == r_.typed[k]) continue;
                std::string lower = r_.typed[k];
                str::lowercase(lower);
                lowers = lower == key;
            }
            candidate.lowersTyped = lowers;
        }
        keep(std::move(candidate));
    }

    // kept_ is a heap whose front is the worst kept candidate.
    void keep(FoundCandidate&& candidate) {
        best_ = std::max(best_, candidate.score);
        const auto worstFirst = [](const FoundCandidate& a, const FoundCandidate& b) { return ranksBefore(a, b); };
        if (kept_.size() < limit_) {
            kept_.push_back(std::move(candidate));
            std::push_heap(kept_.begin(), kept_.end(), worstFirst);
            return;
        }
        if (!ranksBefore(candidate, kept_.front())) return;
        std::pop_heap(kept_.begin(), kept_.end(), worstFirst);
        kept_.back() = std::move(candidate);
        std::push_heap(kept_.begin(), kept_.end(), worstFirst);
    }

    const CandidateSearchRequest& r_;
    const RankingWeights& w_;
    const std::size_t limit_;
    Scratch& s_;
    const std::size_t n_;
    uint64_t typedDoubled_ = 0;
    uint64_t typedVowel_ = 0;
    bool boundsKnown_ = true;
    std::vector<Start> starts_;
    std::size_t levels_ = 0;
    std::vector<double> wordDenominators_;
    std::vector<FoundCandidate> kept_;
    double lastRowStep_ = 0;
    double anyBest_ = negativeInfinity;
    double swapBest_ = negativeInfinity;
    double anySwapBest_ = negativeInfinity;
    double completionBest_ = negativeInfinity;
    double best_ = negativeInfinity;
    // The image whose key masks bound the typed graphemes still to match (null: none).
    const DictionaryImage* masks_ = nullptr;
    std::vector<uint32_t> typedClass_;  // image::keyClassOf of each typed grapheme
    std::vector<uint32_t> typedNear_;   // the classes of the keys that list it as a neighbour
    uint32_t typedClasses_ = 0;
};

}  // namespace

void searchCandidates(const CandidateSearchRequest& request, std::size_t limit, std::vector<FoundCandidate>& out) {
    Scratch& scratch = threadScratch();
    Search search(request, limit, scratch);
    search.run(out);
    scratch.statistics.peakBytes = scratch.pathBytes();
    scratch.trim();
    scratch.statistics.retainedBytes = scratch.pathBytes();
}

CandidateSearchStatistics lastCandidateSearchStatistics() { return threadScratch().statistics; }

}  // namespace zyn::nlp::ranking
