// One walk over two storages: the session's trie (the user dictionary and every base dictionary
// loaded from text) and the read-only image of a base dictionary, side by side, as if the
// image's entries were in the trie.
//
// A Position is a place in both at once: the trie node spelling the path (null when the trie
// has none) and the image node spelling it (none when the image has none). Its children are the
// union of both storages' children, paired by key: a key that both hold is one child with both
// sides. Walks read records through the position: the trie's per-dictionary records on the
// trie side, the image dictionary's record on the image side.
//
// Two kinds of walk:
// - Word walks start at the roots (rootPosition) and spell words.
// - Continuation walks start below an n-gram context (see ContextStart) and spell the words that
//   follow it. On the trie side they start at the context's separator child, as the trie keeps
//   continuations. The image keeps the continuations of a context as a table of entries naming
//   words of its word trie; on the image side the walk goes through the image's word trie from
//   its root, restricted to the words of the table and their prefixes: a position's image side
//   is present only where the table holds an entry for its word (`self`) or for a word below it
//   (the entries [lo, hi)), and its records are the table's entries. The View carries the table.
//
// Order: children come image children first, in the image's order (by key bytes), then the
// trie's children that the image lacks, in creation order. Nothing a request returns depends
// on this order (results break ties by text).
//
// Thread safety: positions and cursors belong to one walk; the storages are only read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/core/trie_node.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"

namespace zyn::nlp::storage {

inline constexpr uint32_t noEntry = 0xFFFFFFFFu;

// What a walk reads besides the trie.
struct View {
    // The image of the base dictionary the request consults, or null.
    const DictionaryImage* image = nullptr;
    // The id of the dictionary that the image holds.
    signed char imageId = -1;
    // For a continuation walk: the context's table in the image (invalid for a word walk, or when
    // the image holds no continuation of the context).
    DictionaryImage::Table table;

    bool continuations() const { return table.valid(); }
};

struct Position {
    TrieNode<>* node = nullptr;
    DictionaryImage::Node image = DictionaryImage::none;
    // The end of the image node's descendant block (see DictionaryImage::blockEnd).
    DictionaryImage::Node end = 0;
    // Continuation walks: the table entry of this position's own word, or noEntry, and the
    // entries of the words below it.
    uint32_t self = noEntry;
    uint32_t lo = 0;
    uint32_t hi = 0;

    bool inTrie() const { return node != nullptr; }
    bool inImage() const { return image != DictionaryImage::none; }
};

// The roots of a word walk.
inline Position rootPosition(TrieNode<>* root, const View& view) {
    Position p;
    p.node = root;
    if (view.image != nullptr && view.image->nodeCount() > 0) {
        p.image = DictionaryImage::root;
        p.end = view.image->nodeCount();
        if (view.continuations()) {
            p.lo = 0;
            p.hi = view.table.size();
        }
    }
    return p;
}

// The key of a position reached as a child (the trie's when it has a trie side).
inline const std::string& keyOf(const View& view, const Position& p) {
    if (p.node != nullptr) return p.node->key;
    return view.image->key(p.image);
}

// The image dictionary's record at the position: present, and its kind.
struct ImageRecord {
    bool present = false;
    // Word walks: word properties; continuation walks: the n-gram's own properties.
    bool hasProperties = false;
    int64_t score = 0;
    bool isPossiblyOffensive = false;
    bool isHidden = false;
};

inline ImageRecord imageRecordAt(const View& view, const Position& p) {
    ImageRecord record;
    if (p.image == DictionaryImage::none) return record;
    if (view.continuations()) {
        if (p.self == noEntry || p.self >= view.table.size()) return record;
        record.present = true;
        record.hasProperties = (view.table[p.self].flags & image::entryNgram) != 0;
        if (record.hasProperties) record.score = view.image->entryScore(view.table, p.self);
        return record;
    }
    const DictionaryImage& img = *view.image;
    const uint8_t flags = img.flags(p.image);
    if ((flags & image::nodeRecord) == 0) return record;
    record.present = true;
    record.hasProperties = (flags & image::nodeWord) != 0;
    record.score = img.wordScore(p.image);
    record.isPossiblyOffensive = (flags & image::nodeOffensive) != 0;
    record.isHidden = (flags & image::nodeHidden) != 0;
    return record;
}

// Whether `dictionary` is the one whose records the view's image holds.
inline bool isImageDictionary(const View& view, const LatinDictionary* dictionary) {
    return dictionary->image != nullptr && dictionary->id == view.imageId;
}

// The word properties that the listed dictionaries hold at the position, merged as for a trie
// node (scores summed, flags or-ed, wordId 0), and the mean word frequency over the listed
// dictionaries holding any record there (0 when none does).
inline std::pair<WordEntryProperties, double> mergeWordAt(const View& view, const Position& p, EntryType entryType,
                                                          const std::vector<const LatinDictionary*>& dictionaries) {
    std::pair<WordEntryProperties, double> merged{};
    std::size_t count = 0;
    double frequencySum = 0.0;
    for (const LatinDictionary* dictionary : dictionaries) {
        if (isImageDictionary(view, dictionary)) {
            const ImageRecord record = imageRecordAt(view, p);
            if (!record.present) continue;
            ++count;
            if (!record.hasProperties) continue;
            merged.first.isPossiblyOffensive = merged.first.isPossiblyOffensive || record.isPossiblyOffensive;
            merged.first.isHidden = merged.first.isHidden || record.isHidden;
            merged.first.absoluteScore += record.score;
            frequencySum += dictionary->calculateFrequency(entryType, record.score, 1);
            continue;
        }
        if (p.node == nullptr) continue;
        auto entry = p.node->properties.find(dictionary->id);
        if (entry == p.node->properties.end()) continue;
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

// The mean n-gram frequency at the position of a continuation walk over the listed dictionaries
// holding any record there.
inline double ngramFrequencyAt(const View& view, const Position& p, EntryType entryType,
                               const std::vector<const LatinDictionary*>& dictionaries) {
    std::size_t count = 0;
    double frequencySum = 0.0;
    for (const LatinDictionary* dictionary : dictionaries) {
        if (isImageDictionary(view, dictionary)) {
            const ImageRecord record = imageRecordAt(view, p);
            if (!record.present) continue;
            ++count;
            if (record.hasProperties) frequencySum += dictionary->calculateFrequency(entryType, record.score, 1);
            continue;
        }
        if (p.node == nullptr) continue;
        auto entry = p.node->properties.find(dictionary->id);
        if (entry == p.node->properties.end()) continue;
        ++count;
        if (const NgramEntryProperties* ngram = entry->second.ngram.get()) {
            frequencySum += dictionary->calculateFrequency(entryType, ngram->absoluteScore, 1);
        }
    }
    return (count > 0) ? frequencySum / static_cast<double>(count) : 0.0;
}

// The n-gram score that `dictionary` holds at the position of a continuation walk (0 when none).
inline int64_t ngramScoreAt(const View& view, const Position& p, const LatinDictionary* dictionary) {
    if (isImageDictionary(view, dictionary)) {
        const ImageRecord record = imageRecordAt(view, p);
        return record.hasProperties ? record.score : 0;
    }
    if (p.node == nullptr) return 0;
    auto entry = p.node->properties.find(dictionary->id);
    if (entry == p.node->properties.end() || entry->second.ngram == nullptr) return 0;
    return entry->second.ngram->absoluteScore;
}

// Whether any dictionary holds a record at the position (of any id on the trie side).
inline bool holdsAnyRecord(const View& view, const Position& p) {
    if (p.node != nullptr && !p.node->properties.empty()) return true;
    if (p.image == DictionaryImage::none) return false;
    if (view.continuations()) return p.self != noEntry;
    return view.image->hasRecord(p.image);
}

// An upper bound of the scores at and below the position of the records the image holds (the
// image's n-gram entries in a continuation walk), every record counting at least 1: 0 when it
// holds none, UINT64_MAX when not known.
uint64_t imageScoreBoundOfEntries(const View& view, const Position& p);
inline uint64_t imageScoreBound(const View& view, const Position& p) {
    if (view.image == nullptr || p.image == DictionaryImage::none) return 0;
    if (!view.continuations()) return view.image->scoreBound(p.image);
    return imageScoreBoundOfEntries(view, p);
}

// The children of a position, one at a time (see the order above). Small enough to live in a
// walk's frame; allocates nothing.
// REQUIRES: `parent` and `view` stay the same between start and the last next.
class ChildCursor {
  public:
    void start(const View& view, const Position& parent);
    // The next child, control keys included; false after the last.
    bool next(const View& view, const Position& parent, Position& child) {
        // Most positions of a word walk lie in the image alone (the user dictionary is small):
        // their children are the image's group, one after the other.
        if (parent.node == nullptr && imagePhase_ && !view.continuations()) {
            if (imageChild_ == DictionaryImage::none) return false;
            const DictionaryImage::Node current = imageChild_;
            imageChild_ = view.image->nextSibling(current);
            child.node = nullptr;
            child.image = current;
            child.end = view.image->blockEnd(current, parent.end);
            child.self = noEntry;
            child.lo = 0;
            child.hi = 0;
            return true;
        }
        return nextInBoth(view, parent, child);
    }

  private:
    bool nextInBoth(const View& view, const Position& parent, Position& child);

    // The next image child with its image side filled in (a continuation walk skips the children
    // without any entry at or below them), or none after the last.
    DictionaryImage::Node nextImageChild(const View& view, const Position& parent, Position& child);

    DictionaryImage::Node imageChild_ = DictionaryImage::none;
    // Continuation walks: the end of the children's group.
    DictionaryImage::Node groupEnd_ = DictionaryImage::none;
    // Continuation walks: the next entry of the group's own words, the end of those, and the
    // next entry of the children's blocks.
    uint32_t selfCursor_ = 0;
    uint32_t selfEnd_ = 0;
    uint32_t rangeCursor_ = 0;
    std::size_t trieIndex_ = 0;
    // Trie children (the first 64) already paired with an image child.
    uint64_t paired_ = 0;
    bool imagePhase_ = false;
};

// The child of `parent` with this key, or a position with neither side.
Position childWithKey(const View& view, const Position& parent, std::string_view key);

// The same when the image node of the child is known already: `imageChild` is the child of
// parent.image with this key in the image's word trie (none when it has none), as a word walk
// beside this one found it. A continuation walk goes through the same word trie.
Position childAt(const View& view, const Position& parent, DictionaryImage::Node imageChild, std::string_view key);

// The position the clusters lead to from `from`; neither side when they lead nowhere.
Position follow(const View& view, const Position& from, std::span<const std::string> clusters);

// Every position below `from` whose path spells `word` with each cluster in its lower-case or
// its upper-case form (as algorithms::words::findWordIgnoringCase does in the trie), in walk
// order. An explicit stack, as deep as the word.
void findWordIgnoringCase(const View& view, const Position& from, std::span<const std::string> word,
                          std::vector<Position>& out);

// Where the continuations of an n-gram context start: the trie's separator child of the
// context's last word (null when the trie holds none) and the image's table of continuations
// (invalid when the image holds none).
struct ContextStart {
    TrieNode<>* separator = nullptr;
    DictionaryImage::Table table;

    // The view and the start position of a continuation walk.
    View viewFor(const View& wordView) const {
        View view = wordView;
        view.table = table;
        // Without a table the image holds nothing below this context: no image side at all.
        if (!table.valid()) view.image = nullptr;
        return view;
    }
    Position startFor(const View& continuationView) const {
        Position p;
        p.node = separator;
        if (continuationView.image != nullptr && continuationView.continuations() && continuationView.image->nodeCount() > 0) {
            p.image = DictionaryImage::root;
            p.end = continuationView.image->nodeCount();
            p.lo = 0;
            p.hi = continuationView.table.size();
        }
        return p;
    }
};

// The contexts that algorithms::ngrams::findNgramIgnoringCase(root, -1, context) would find in
// a trie holding both storages, each as the start of its continuations; contexts whose last
// word has no continuations are left out. Each word of the context is matched with each cluster
// in lower or upper case.
void findContexts(TrieNode<>* root, const View& wordView, std::span<const UniString> context,
                  std::vector<ContextStart>& out);

// Whether the image holds a record (of any kind) at the word the clusters spell from its root.
bool imageHolds(const DictionaryImage& image, std::span<const std::string> clusters);

// Appends to `out` the clusters of every word of the image that spells `word` with each cluster
// in its lower-case or its upper-case form (as algorithms::words::findWordIgnoringCase matches)
// and at which the image holds a record. An explicit stack, as deep as the word.
void imageWordVariants(const DictionaryImage& image, std::span<const std::string> word, std::vector<UniString>& out);

// Whether the trie below `root` holds a record of any dictionary at the word the clusters spell,
// or one of the images does: a word a dictionary of the session holds.
bool heldAnywhere(const TrieNode<>* root, std::span<const DictionaryImage* const> images,
                  std::span<const std::string> clusters);

// The same with each cluster in its lower- or upper-case form (as
// algorithms::words::findWordIgnoringCase matches).
bool heldAnywhereIgnoringCase(TrieNode<>* root, std::span<const DictionaryImage* const> images,
                              std::span<const std::string> clusters);

// Whether a dictionary holds `word` exactly, for a word too long to be split into clusters
// first: the trie and the images are followed cluster by cluster as the word is segmented.
bool longWordHeldAnywhere(const TrieNode<>* root, std::span<const DictionaryImage* const> images,
                          const std::string& word);

// Calls `action(shortcut, expansion)` for every shortcut of the image, in its node order. A walk
// of the whole word trie with an explicit stack.
void forEachImageShortcut(const DictionaryImage& image,
                          const std::function<void(const std::string&, const std::string&)>& action);

// The images of the session's dictionaries, in slot order.
std::vector<const DictionaryImage*> imagesOf(const std::vector<std::unique_ptr<LatinDictionary>>& dictionaries);

// The view of the requests' word walks over the listed dictionaries: the image of the first of
// them that is an image (the search consults one base dictionary), or no image.
View viewOf(const std::vector<const LatinDictionary*>& dictionaries);

}  // namespace zyn::nlp::storage
