#include "nlp/prediction/fuzzy_search_state.hpp"

namespace zyn::nlp {
namespace {

using str::sameBytes;

// True when `neighbours` holds the bytes of `typed`.
inline bool listed(const std::vector<std::string>* neighbours, const std::string& typed) {
    if (neighbours == nullptr) return false;
    for (const std::string& neighbour : *neighbours) {
        if (sameBytes(neighbour, typed)) return true;
    }
    return false;
}

}  // namespace

RecursiveFuzzySearchState::RecursiveFuzzySearchState(const RecursiveFuzzySearchParams& params, EntryType entryType,
                                                     const UniString& word)
    : weights(params.weights),
      proximityChecker(params.proximityChecker),
      entryType(entryType),
      cachedWord(1),
      cachedWordOppositeCase(1),
      cachedToken(1) {
    initCachedWord(word);
    initCachedWordOppositeCase(word);
    initCachedToken();
    initDistances();
    ensureCapacityFor(31);
}

void RecursiveFuzzySearchState::initCachedWord(const UniString& typed) {
    cachedWord.resize(typed.size() + 1);
    for (std::size_t i = 0; i < typed.size(); ++i) cachedWord[i + 1] = typed[i];
    word = std::span<const std::string>(cachedWord.data() + 1, typed.size());
}

// The opposite-case form of a grapheme is its lower-case form when it is already upper case
// (byte-equal to its upper-case form), else its upper-case form; a grapheme without case gets
// itself. Computed once per search, not per cell.
void RecursiveFuzzySearchState::initCachedWordOppositeCase(const UniString& typed) {
    cachedWordOppositeCase.resize(typed.size() + 1);
    for (std::size_t i = 0; i < typed.size(); ++i) {
        std::string upper = typed[i];
        str::uppercase(upper);
        std::string lower = typed[i];
        str::lowercase(lower);
        cachedWordOppositeCase[i + 1] = (upper == typed[i]) ? std::move(lower) : std::move(upper);
    }
}

void RecursiveFuzzySearchState::initCachedToken() { cachedToken.resize(1); }

// Row 0 is the empty trie path against every typed prefix. It is charged with the insertion
// costs (the start variant for the first typed grapheme), not the deletion costs.
void RecursiveFuzzySearchState::initDistances() {
    const std::size_t n = word.size();
    distances.clear();
    std::vector<RecursiveFuzzySearchDistanceCell>& row0 = distances.emplace_back(n + 1);
    row0[0] = {0.0, true, true};
    for (std::size_t i = 1; i <= n; ++i) {
        const double step = (i == 1) ? weights->costInsertStartOfStr : weights->costInsert;
        row0[i] = {static_cast<double>(i) * step, false, false};
    }
}

// Grows only: rows prepared for a deep path stay allocated for the rest of the search.
void RecursiveFuzzySearchState::growTo(std::size_t row) {
    cachedToken.resize(row + 1);
    distances.resize(row + 1, std::vector<RecursiveFuzzySearchDistanceCell>(word.size() + 1));
}

void RecursiveFuzzySearchState::setTokenCharAt(std::size_t row, const std::string& grapheme) {
    if (row == 0) return;
    ensureCapacityFor(row);
    cachedToken[row] = grapheme;

    const LookupWeights& w = *weights;
    const bool startOfStr = (row == 1);
    const std::size_t n = word.size();
    std::vector<RecursiveFuzzySearchDistanceCell>& current = distances[row];
    const std::vector<RecursiveFuzzySearchDistanceCell>& above = distances[row - 1];

    current[0].cost = startOfStr ? w.costInsertStartOfStr : static_cast<double>(row) * w.costInsert;
    if (n == 0) return;

    const double costInsert = startOfStr ? w.costInsertStartOfStr : w.costInsert;
    const double costDelete = startOfStr ? w.costDeleteStartOfStr : w.costDelete;
    const double costSubstitute = startOfStr ? w.costSubstituteStartOfStr : w.costSubstitute;
    const std::string* previousGrapheme = (row >= 2) ? &cachedToken[row - 1] : nullptr;

    // The least of the three; the diagonal is taken first, so NaN costs stay as IEEE
    // comparisons leave them.
    const auto setCell = [&](std::size_t i, double step, bool equal, bool equalIgnoringCase) {
        const RecursiveFuzzySearchDistanceCell& diagonal = above[i - 1];
        double cost = diagonal.cost + step;
        const double viaLeft = current[i - 1].cost + costDelete;
        if (viaLeft < cost) cost = viaLeft;
        const double viaAbove = above[i].cost + costInsert;
        if (viaAbove < cost) cost = viaAbove;
        current[i] = {cost, diagonal.isPrefixEqual && equal, diagonal.isPrefixEqualIgnoringCase && equalIgnoringCase};
    };

    if (grapheme.size() == 1) {
        // The common case: one byte per cell from the per-byte table, the same decisions in
        // the same order as the general case below.
        const unsigned char* classes = classesFor(static_cast<unsigned char>(grapheme[0]));
        const unsigned char* previousClasses = nullptr;
        if (previousGrapheme != nullptr && previousGrapheme->size() == 1) {
            previousClasses = classesFor(static_cast<unsigned char>((*previousGrapheme)[0]));
        }
        for (std::size_t i = 1; i <= n; ++i) {
            const unsigned char c = classes[i];
            if (c & byteEqual) {
                setCell(i, w.costIsEqual, true, true);
            } else if (c & byteEqualIgnoringCase) {
                setCell(i, w.costIsEqualIgnoringCase, false, true);
            } else if (previousGrapheme != nullptr && i >= 2 && (classes[i - 1] & byteEqual) &&
                       (previousClasses != nullptr ? (previousClasses[i] & byteEqual) != 0
                                                   : sameBytes(*previousGrapheme, cachedWord[i]))) {
                // Completes a swap of two adjacent graphemes, charged on top of the diagonal cell.
                setCell(i, w.costTranspose, false, false);
            } else {
                setCell(i, (c & byteNear) ? w.costSubstituteInProximity : costSubstitute, false, false);
            }
        }
        return;
    }

    // Rule 4 for any other grapheme looks its neighbour list up once for the row; that gives
    // what isInProximityInternal(grapheme, typed) gives.
    const std::vector<std::string>* neighbours = neighboursOf(grapheme);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::string& typed = cachedWord[i];
        if (sameBytes(grapheme, typed)) {
            setCell(i, w.costIsEqual, true, true);
        } else if (sameBytes(grapheme, cachedWordOppositeCase[i])) {
            setCell(i, w.costIsEqualIgnoringCase, false, true);
        } else if (previousGrapheme != nullptr && i >= 2 && sameBytes(*previousGrapheme, typed) &&
                   sameBytes(grapheme, cachedWord[i - 1])) {
            // Completes a swap of two adjacent graphemes, charged on top of the diagonal cell.
            setCell(i, w.costTranspose, false, false);
        } else {
            setCell(i, listed(neighbours, typed) ? w.costSubstituteInProximity : costSubstitute, false, false);
        }
    }
}

// The neighbours of a trie grapheme when proximity is enabled, else null.
const std::vector<std::string>* RecursiveFuzzySearchState::neighboursOf(const std::string& grapheme) const {
    if (proximityChecker == nullptr || !proximityChecker->enabled) return nullptr;
    return proximityChecker->neighboursOf(grapheme);
}

// How the one-byte trie key `key` compares with each typed grapheme, built on first use in this
// search: one hash lookup per distinct key instead of one per row.
const unsigned char* RecursiveFuzzySearchState::buildClassesFor(unsigned char key) {
    const std::size_t stride = word.size() + 1;
    if (byteClassesReady.empty()) {
        byteClassesReady.assign(256, 0);
        byteClasses.assign(256 * stride, 0);
    }
    unsigned char* classes = byteClasses.data() + stride * key;
    if (byteClassesReady[key] == 0) {
        byteClassesReady[key] = 1;
        const std::string single(1, static_cast<char>(key));
        const std::vector<std::string>* neighbours = neighboursOf(single);
        for (std::size_t i = 1; i < stride; ++i) {
            unsigned char c = 0;
            if (sameBytes(single, cachedWord[i])) c |= byteEqual;
            if (sameBytes(single, cachedWordOppositeCase[i])) c |= byteEqualIgnoringCase;
            if (listed(neighbours, cachedWord[i])) c |= byteNear;
            classes[i] = c;
        }
    }
    return classes;
}

}  // namespace zyn::nlp
