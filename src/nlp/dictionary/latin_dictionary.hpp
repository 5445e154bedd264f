// The Latin dictionary: words, n-grams and shortcuts of one dictionary id in a (possibly
// shared) trie, their text sections "[words]", "[ngrams]" and "[shortcuts]", and the
// per-type frequency tables computed from their usage scores.
//
// Ownership: the root is shared with the session and its other dictionaries; the entries this
// dictionary put into the trie stay there when the object goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/dictionary.hpp"
#include "nlp/dictionary/word_usage.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

class DictionaryImage;

class LatinDictionary : public Dictionary {
  public:
    signed char id = 0;
    std::shared_ptr<TrieNode<>> root;
    // Set for a base dictionary mapped from an image file (nlp/dictionary/dictionary_image.hpp):
    // its entries are then in the image, not in the trie below `root`, it cannot be trained,
    // saved or loaded into, and scoreSums and entryCounts are the image's.
    std::shared_ptr<const DictionaryImage> image;
    // Sum of absolute scores per entry type, as of the last recalculation plus training since.
    std::map<EntryType, int64_t> scoreSums;
    // Number of entries per entry type, likewise.
    std::map<EntryType, int64_t> entryCounts;
    // Reduction still owed by every entry of the type.
    std::map<EntryType, int64_t> pendingReductions;
    // The usage of learned words (word_usage.hpp), by the word's text: kept for words trained
    // with the session's learning keys on and for words lines of a file that carry it, and
    // written back on those lines. An entry whose word has no words record here is ignored
    // (and not written).
    std::unordered_map<std::string, WordUsage> wordUsage;
    // Set when the scores are weighted by time (the learning key "decay"): the day from which
    // training weighs a use by 2^(days since it / half-life), so that every score holds its
    // uses each decayed by its age, up to one factor common to all entries (forward decay).
    // Written as the "#~decay-origin:" header line; unset when the file has none.
    std::optional<int32_t> decayOrigin;

    LatinDictionary(signed char id, std::shared_ptr<TrieNode<>> root);
    explicit LatinDictionary(signed char id);
    virtual ~LatinDictionary();

    void deserializeContent(std::istream& stream) override;
    void serializeContent(std::ostream& stream) override;

    void serializeWords(std::ostream& stream);
    void serializeNgrams(std::ostream& stream);
    void serializeNgrams(std::ostream& stream, std::vector<int>& ids, int level, TrieNode<>* node);
    void serializeShortcuts(std::ostream& stream);

    // The id of a word on an n-gram line: -c for a one-byte control word of code c, the
    // wordId of the last save for a word of this dictionary, -1 otherwise. Throws
    // std::out_of_range "No such key" when the word is not a path from the root.
    int getWordId(std::span<const std::string> word) const;

    // (score + smoothing) / (scoreSums[type] + entryCounts[type] * smoothing).
    double calculateFrequency(EntryType type, int64_t absoluteScore, int64_t smoothing) const;
    // Applies the pending reductions to every entry and rebuilds the sums and counts.
    void recalculateAllFrequencyScores();
    // The same for the entries of one type.
    void recalculateFrequencyScores(EntryType type);
    // recalculateAllFrequencyScores, with every word and n-gram score then multiplied by
    // `factor` (rounded to the nearest integer) before the sums are rebuilt; shortcuts keep
    // theirs. For scores weighted by time (decayOrigin), whose ratios a common factor leaves as
    // they are.
    void rescaleScores(double factor);
    // Every node holding a record of this dictionary, at every n-gram level.
    void forEachEntry(const std::function<void(std::span<const UniString>, int, TrieNode<>*, EntryProperties*)>& action);
};

}  // namespace zyn::nlp
