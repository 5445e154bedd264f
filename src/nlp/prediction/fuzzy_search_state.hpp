// The parameters and the mutable distance state of one fuzzy search: a weighted edit distance
// between the typed word and the trie path walked so far, one matrix row per trie depth.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"
#include "nlp/prediction/key_proximity_checker.hpp"
#include "nlp/prediction/lookup_weights.hpp"
#include "nlp/prediction/suggestion_results.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

class LatinDictionary;
class DictionaryImage;
namespace learning {
class WordTrust;
}  // namespace learning

// Built once per prediction and passed by const reference through the whole search. Owns
// nothing but its vector; the pointers are borrowed from the session for one request.
struct RecursiveFuzzySearchParams {
    SuggestionRequestFlags flags;
    LatinFuzzySearchType searchType = LatinFuzzySearchType::CorrectionsAndCompletions;
    std::vector<const LatinDictionary*> dictionaries;
    TrieNode<>* root = nullptr;
    const LookupWeights* weights = nullptr;
    const KeyProximityChecker* proximityChecker = nullptr;
    TransientSuggestionResults<TrieNode<>>* results = nullptr;
    // When set, an n-gram search also leaves out a predicted word that the listed dictionaries
    // mark hidden (unless flags.allowHidden()), looking the word up from `root`.
    bool hideHiddenNextWords = false;
    // Statistics hook for measurements: when set, every search adds the number of trie nodes it
    // visited. Left null by the prediction wrapper.
    std::size_t* visitedNodes = nullptr;
    // The images of every mapped dictionary of the session, in slot order: a word that one of
    // them holds is held, as a word that any dictionary holds in the trie (the rules for running
    // text read this). The search itself consults only the image among `dictionaries`.
    std::vector<const DictionaryImage*> images;
    // With the learning key "evidence": which learned words are not trusted yet (the ranking's
    // commit policy reads it); null when every held word is trusted.
    const learning::WordTrust* trust = nullptr;
};

struct RecursiveFuzzySearchDistanceCell {
    double cost = 0;
    bool isPrefixEqual = false;
    bool isPrefixEqualIgnoringCase = false;
};

// One search's state, on the caller's stack. Row r of `distances` describes the current
// path's first r graphemes against every typed prefix; rows 0..31 are prepared up front and
// deeper rows grow on demand and are kept, so backtracking never reallocates.
class RecursiveFuzzySearchState {
  public:
    const LookupWeights* weights;
    const KeyProximityChecker* proximityChecker;
    EntryType entryType;
    // Index 0 is an empty placeholder, index i typed grapheme i.
    std::vector<std::string> cachedWord;
    // The n typed graphemes (a view into cachedWord without the placeholder).
    std::span<const std::string> word;
    std::vector<std::string> cachedWordOppositeCase;
    // Index r (r >= 1) is the key at depth r of the current path.
    std::vector<std::string> cachedToken;
    std::vector<std::vector<RecursiveFuzzySearchDistanceCell>> distances;
    // For a one-byte trie grapheme b, bytes (n + 1) * b + i say how b compares with typed
    // grapheme i (1..n): byteEqual, byteEqualIgnoringCase, byteNear (the checker lists typed
    // grapheme i among b's neighbours). Filled on the first row that needs b and kept for the
    // rest of the search, so a row of a one-byte grapheme reads one byte per cell instead of
    // comparing strings and looking up neighbour lists. Empty until the first such row.
    std::vector<unsigned char> byteClasses;
    std::vector<unsigned char> byteClassesReady;
    static constexpr unsigned char byteEqual = 1;
    static constexpr unsigned char byteEqualIgnoringCase = 2;
    static constexpr unsigned char byteNear = 4;

    RecursiveFuzzySearchState(const RecursiveFuzzySearchParams& params, EntryType entryType, const UniString& word);
    RecursiveFuzzySearchState(const RecursiveFuzzySearchState&) = delete;
    RecursiveFuzzySearchState& operator=(const RecursiveFuzzySearchState&) = delete;

    void initCachedWord(const UniString& word);
    void initCachedWordOppositeCase(const UniString& word);
    void initCachedToken();
    void initDistances();
    void ensureCapacityFor(std::size_t row) {
        if (cachedToken.size() < row + 1) growTo(row);
    }
    // Records the trie grapheme at depth `row` and computes that row from the row above.
    void setTokenCharAt(std::size_t row, const std::string& grapheme);

  private:
    // The table of `key`, built on its first use in this search.
    const unsigned char* classesFor(unsigned char key) {
        if (!byteClassesReady.empty() && byteClassesReady[key] != 0) return byteClasses.data() + (word.size() + 1) * key;
        return buildClassesFor(key);
    }
    const unsigned char* buildClassesFor(unsigned char key);
    const std::vector<std::string>* neighboursOf(const std::string& grapheme) const;
    void growTo(std::size_t row);
};

}  // namespace zyn::nlp
