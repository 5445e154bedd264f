// A base dictionary as a read-only image: one file of flat arrays, opened with mmap and read in
// place, never parsed into the trie and never written by the library. The text format stays the
// source and the interchange format; an image is compiled from a text dictionary
// (buildDictionaryImage) and can be turned back into one (materializeDictionaryImage and the
// dictionary writer). docs/dictionary-format.md describes the file byte by byte.
//
// What an image holds is exactly what a save of its source dictionary would write, as loaded
// back: its words with their scores and flags, its shortcuts, its n-grams of every length with
// their scores, and the frequency tables (scoreSums, entryCounts) of that load.
//
// Layout (all numbers little-endian, every section 8-byte aligned):
// - The word trie, as an array of nodes. Node 0 is the root. The children of a node are
//   contiguous ("a group"), the last one flagged lastSibling, and ordered by their subtrees'
//   largest record score, highest first (ties by key bytes): a search walks children in group
//   order and so meets the likeliest words first, which lets it leave out more of the rest by
//   the bounds. Keys are unique within a group. Groups are laid
//   out depth first: after the root's group comes the whole descendant block of its first child
//   (that child's group, then recursively the blocks of its children), then that of its second
//   child, and so on. So every node's descendants form one contiguous block of nodes, starting at
//   its `firstChild` (where its block would start when it has none), and the blocks of siblings
//   follow each other: the block of a node ends where the block of its next sibling starts, the
//   block of a last sibling where its parent's ends (the root's at the node count). A node's
//   children always lie after it, so every walk ends. The word trie holds the words and the
//   shortcuts and every word that an n-gram names (control-character words such as the start
//   token are children of the root, as in the trie), never an n-gram separator.
// - N-gram tables: the continuations of a context. The table of a word (its node flags
//   `continuations`) lists the second words of the n-grams that begin with it; each entry names
//   its word by node index, has the n-gram's score when the two words form an n-gram of the
//   dictionary, and may have a table of its own for the third words, and so on. Entries of a
//   table are sorted by node index, one per word.
//
// Trust: an image is untrusted input (dictionaries are downloaded). openDictionaryImage checks
// the header, the section table, every small section and a checksum of the whole body before
// anything is used, and the accessors below check every index and offset they follow, so that a
// damaged or hostile image gives wrong answers at worst, never a crash or a read outside the
// mapping: an index out of range reads as an absent node, entry or table.
//
// Thread safety: an image never changes after it is opened; any number of threads may read it.
// The mapping lives as long as the last shared_ptr to the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nlp/core/entry_properties.hpp"

namespace zyn::nlp {

class LatinDictionary;

namespace image {

// The first eight bytes of every image file. A text dictionary never begins with byte 0x89.
inline constexpr char magic[8] = {'\x89', 'Z', 'Y', 'N', 'I', 'M', 'G', '\n'};
inline constexpr uint32_t formatVersion = 1;
// Written as this number in little-endian order; read back as another number, the image was
// written in another byte order.
inline constexpr uint32_t byteOrderMark = 0x01020304;

// One node of the word trie, 12 bytes.
struct RawNode {
    // The first node of this node's descendant block: its first child when it has children.
    uint32_t firstChild;
    // Index into the key table.
    uint16_t keyId;
    uint8_t flags;
    // An upper bound of the scores at and below this node, see decodeScoreBound.
    uint8_t bound;
    // The word's score when flags has `word`; scoreOverflow means the score is in the table of
    // large node scores.
    uint32_t score;
};
static_assert(sizeof(RawNode) == 12);

// RawNode::flags.
inline constexpr uint8_t nodeRecord = 0x01;         // the dictionary holds a record here
inline constexpr uint8_t nodeWord = 0x02;           // ... with word properties
inline constexpr uint8_t nodeOffensive = 0x04;      // flag "p"
inline constexpr uint8_t nodeHidden = 0x08;         // flag "h"
inline constexpr uint8_t nodeShortcut = 0x10;       // a shortcut, see shortcutExpansion
inline constexpr uint8_t nodeContinuations = 0x20;  // n-grams begin with this word
inline constexpr uint8_t nodeHasChildren = 0x40;
inline constexpr uint8_t nodeLastSibling = 0x80;

// One entry of an n-gram table, 16 bytes.
struct RawEntry {
    // The node of the entry's word in the word trie.
    uint32_t word;
    // The n-gram's score when flags has entryNgram; scoreOverflow: see the large entry scores.
    uint32_t score;
    // Offset (in 4-byte words, into the tables section) of the table of the entry's
    // continuations, or noTable.
    uint32_t table;
    uint32_t flags;
};
static_assert(sizeof(RawEntry) == 16);

inline constexpr uint32_t entryNgram = 0x01;  // the context and this word form an n-gram
// A table's entries are followed by one 4-byte word per block of this many entries: the largest
// score of the block's entries, each counting at least 1 (scoreOverflow when one holds a large
// score), so that the bound of a range of entries costs a few reads.
inline constexpr uint32_t entriesPerBlock = 16;
inline constexpr uint32_t noTable = 0xFFFFFFFFu;
inline constexpr uint32_t scoreOverflow = 0xFFFFFFFFu;

// A table in the tables section: this header, then `count` entries.
struct RawTableHeader {
    uint32_t count;
    uint32_t reserved;
    // The sum of the n-gram scores of the entries (those with entryNgram).
    uint64_t total;
};
static_assert(sizeof(RawTableHeader) == 16);

// Subtree bounds are one byte: 0 for a subtree without any record, 255 for one whose largest
// score is above what the byte can say (no bound at all), and in between a value whose decoded
// bound is at least the largest score of the subtree's records, each record counting at least
// 1. The first 16 values are exact, each further one about 1/12 above the one before (integer
// arithmetic, so the same on every machine).
inline constexpr uint8_t unknownBound = 255;
struct BoundTable {
    uint64_t values[256];
    constexpr BoundTable() : values() {
        for (int v = 0; v <= 16; ++v) values[v] = static_cast<uint64_t>(v);
        for (int v = 17; v < 255; ++v) values[v] = values[v - 1] + (values[v - 1] + 11) / 12;
        values[255] = UINT64_MAX;
    }
};
inline constexpr BoundTable boundTable{};
constexpr uint64_t decodeScoreBound(uint8_t value) { return boundTable.values[value]; }
// The least byte whose bound covers `score` (negative scores count as 0).
constexpr uint8_t encodeScoreBound(int64_t score) {
    if (score <= 0) return 0;
    for (int v = 1; v < 255; ++v) {
        if (boundTable.values[v] >= static_cast<uint64_t>(score)) return static_cast<uint8_t>(v);
    }
    return unknownBound;
}

// The key masks: for each node, one bit per class of the keys strictly below it (not below a
// control key), so that a search knows which typed graphemes no word below a node can match.
// A key's class depends on its first byte alone: an ASCII letter in either case is its letter's
// class (0 to 25), then the apostrophe 26, an ASCII digit 27, '-' 28, '.' 29, a key whose first
// byte is not ASCII 30, any other 31. Two equal keys, and two keys that differ only in the case
// of an ASCII letter, are of one class.
constexpr uint32_t keyClassOf(std::string_view key) {
    if (key.empty()) return 31;
    const auto first = static_cast<unsigned char>(key[0]);
    if (first >= 0x80) return 30;
    const unsigned char lower = first | 0x20;
    if (lower >= 'a' && lower <= 'z') return lower - 'a';
    if (first == '\'') return 26;
    if (first >= '0' && first <= '9') return 27;
    if (first == '-') return 28;
    if (first == '.') return 29;
    return 31;
}
constexpr uint32_t keyClassBit(std::string_view key) { return uint32_t{1} << keyClassOf(key); }
// What a node's mask says when the image has none: any key may lie below.
inline constexpr uint32_t unknownKeyMask = 0xFFFFFFFFu;

// One entry of an image's section table (see docs/dictionary-format.md for the kinds).
struct SectionInfo {
    uint32_t kind = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};
// The name of a section kind ("nodes", "keys", ...), "unknown" for a kind this library does not
// know (a reader skips those).
std::string_view sectionName(uint32_t kind);

}  // namespace image

class DictionaryImage {
  public:
    using Node = uint32_t;
    static constexpr Node root = 0;
    static constexpr Node none = 0xFFFFFFFFu;

    // A table of continuations; invalid (size 0) when there is none.
    class Table {
      public:
        Table() = default;
        bool valid() const { return entries_ != nullptr; }
        uint32_t size() const { return count_; }
        uint64_t total() const { return total_; }
        // The entries, sorted by word node.
        const image::RawEntry& operator[](uint32_t i) const { return entries_[i]; }
        // The index of the entry for `word`, or size() when there is none.
        uint32_t find(Node word) const {
            uint32_t lo = 0;
            uint32_t hi = count_;
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (entries_[mid].word < word) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            return (lo < count_ && entries_[lo].word == word) ? lo : count_;
        }
        // The index of the first entry whose word node is at least `word` (size() when none).
        uint32_t lowerBound(Node word) const {
            uint32_t lo = 0;
            uint32_t hi = count_;
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                if (entries_[mid].word < word) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            return lo;
        }

        // An upper bound of the scores of the entries [lo, hi) (each counting at least 1; 0 for
        // an empty range; UINT64_MAX when one of them is too large to say): the entries at both
        // ends one by one, the blocks of 16 between them by their largest scores.
        uint64_t rangeBound(uint32_t lo, uint32_t hi) const {
            if (hi > count_) hi = count_;
            uint64_t bound = 0;
            const auto cover = [&bound](uint32_t score) {
                if (score == image::scoreOverflow) return false;
                bound = std::max<uint64_t>(bound, score == 0 ? 1u : score);
                return true;
            };
            constexpr uint32_t block = image::entriesPerBlock;
            while (lo < hi && lo % block != 0) {
                if (!cover(entries_[lo++].score)) return UINT64_MAX;
            }
            while (hi > lo && hi % block != 0) {
                if (!cover(entries_[--hi].score)) return UINT64_MAX;
            }
            for (uint32_t b = lo / block; b < hi / block; ++b) {
                if (!cover(maxima_[b])) return UINT64_MAX;
            }
            return bound;
        }

      private:
        friend class DictionaryImage;
        const image::RawEntry* entries_ = nullptr;
        const uint32_t* maxima_ = nullptr;
        uint32_t count_ = 0;
        uint64_t total_ = 0;
    };

    DictionaryImage(const DictionaryImage&) = delete;
    DictionaryImage& operator=(const DictionaryImage&) = delete;
    ~DictionaryImage();

    // The file it was opened from (empty for an image opened from bytes).
    const std::filesystem::path& path() const { return path_; }
    std::size_t fileSize() const { return size_; }

    // --- The word trie ---
    uint32_t nodeCount() const { return nodeCount_; }

    // Whether `node` is a node of the image (none and indices past the end are not).
    bool exists(Node node) const { return node < nodeCount_; }
    uint8_t flags(Node node) const { return exists(node) ? nodes_[node].flags : 0; }
    bool hasRecord(Node node) const { return (flags(node) & image::nodeRecord) != 0; }
    bool hasWord(Node node) const { return (flags(node) & image::nodeWord) != 0; }
    bool isPossiblyOffensive(Node node) const { return (flags(node) & image::nodeOffensive) != 0; }
    bool isHidden(Node node) const { return (flags(node) & image::nodeHidden) != 0; }
    bool hasShortcut(Node node) const { return (flags(node) & image::nodeShortcut) != 0; }
    bool hasContinuations(Node node) const { return (flags(node) & image::nodeContinuations) != 0; }

    // The word's score (0 for a node without word properties).
    int64_t wordScore(Node node) const {
        if (!hasWord(node)) return 0;
        const uint32_t score = nodes_[node].score;
        return score == image::scoreOverflow ? largeNodeScore(node) : static_cast<int64_t>(score);
    }
    // An upper bound of every record's score at and below `node` (each record counting at
    // least 1): 0 when there is none, UINT64_MAX when unknown.
    uint64_t scoreBound(Node node) const { return exists(node) ? image::decodeScoreBound(nodes_[node].bound) : 0; }

    // The classes of the keys strictly below `node` (image::keyClassOf), not below a control
    // key: unknownKeyMask when the image has no key masks (it was written before them), 0 for
    // none.
    uint32_t keyMask(Node node) const {
        if (keyMasks_ == nullptr) return image::unknownKeyMask;
        return exists(node) ? keyMasks_[node] : 0;
    }
    bool hasKeyMasks() const { return keyMasks_ != nullptr; }

    // The node's key: a grapheme cluster; empty for the root, for none and for a key id outside
    // the key table.
    const std::string& key(Node node) const {
        if (!exists(node) || node == root) return emptyKey_;
        const uint16_t id = nodes_[node].keyId;
        return id < keys_.size() ? keys_[id] : emptyKey_;
    }
    // The key table: key id -> key, sorted by bytes (unsigned), no two equal.
    const std::vector<std::string>& keys() const { return keys_; }
    // The node's key id, which orders keys as their bytes do (keyIdOf maps a key to it).
    uint16_t keyId(Node node) const { return exists(node) ? nodes_[node].keyId : 0; }
    // The id of `key` in the key table, or -1 when no node of the image has that key.
    int32_t keyIdOf(std::string_view key) const;

    // The first child of `node`, none for a leaf.
    Node firstChild(Node node) const {
        if (!exists(node) || (nodes_[node].flags & image::nodeHasChildren) == 0) return none;
        const Node child = nodes_[node].firstChild;
        return (child > node && child < nodeCount_) ? child : none;
    }
    // Asks for the first cache lines of the group of children that begins at `child` ahead of
    // a scan of it: a walk reads each child's record in turn, and asked for together the lines
    // arrive together instead of one miss after the other.
    void prefetchGroup(Node child) const {
#if defined(__GNUC__)
        constexpr std::size_t lines = 4;
        if (!exists(child)) return;
        const char* at = reinterpret_cast<const char*>(nodes_ + child);
        const char* const end = reinterpret_cast<const char*>(nodes_ + nodeCount_);
        for (std::size_t k = 0; k < lines && at < end; ++k, at += 64) __builtin_prefetch(at);
#else
        (void)child;
#endif
    }
    // The child after `child` in its group, none after the last one.
    Node nextSibling(Node child) const {
        if (!exists(child) || (nodes_[child].flags & image::nodeLastSibling) != 0) return none;
        return child + 1 < nodeCount_ ? child + 1 : none;
    }
    // The child of `node` with this key, or none: the key's id (keyIdOf), then a scan of the
    // group comparing ids.
    Node findChild(Node node, std::string_view key) const;
    // The same for a key id of this image (keyIdOf), without looking the key up again.
    Node findChildById(Node node, uint16_t id) const {
        for (Node child = firstChild(node); child != none; child = nextSibling(child)) {
            if (nodes_[child].keyId == id) return child;
        }
        return none;
    }

    // The end of `node`'s descendant block given the end of its parent's: the block of its next
    // sibling starts there, a last sibling's ends with its parent's. `parentEnd` of the root's
    // children is nodeCount().
    Node blockEnd(Node node, Node parentEnd) const {
        if (!exists(node) || (nodes_[node].flags & image::nodeLastSibling) != 0 || node + 1 >= nodeCount_) {
            return parentEnd;
        }
        const Node next = nodes_[node + 1].firstChild;
        return next < parentEnd ? next : parentEnd;
    }
    // The start of `node`'s descendant block.
    Node blockStart(Node node) const { return exists(node) ? nodes_[node].firstChild : nodeCount_; }

    // The expansion of the shortcut at `node`, or null.
    const std::string* shortcutExpansion(Node node) const;
    // Every shortcut: (node, expansion), sorted by node.
    const std::vector<std::pair<Node, std::string>>& shortcuts() const { return shortcuts_; }

    // --- N-grams ---
    // The n-grams that begin with the word of `node`: their second words.
    Table continuations(Node node) const;
    // The continuations of an entry's n-gram (its next words), or an invalid table.
    Table entryTable(const image::RawEntry& entry) const { return tableAt(entry.table); }
    // The entry's n-gram score (0 when it is not an n-gram of the dictionary).
    int64_t entryScore(const Table& table, uint32_t index) const;
    // The sum of the n-gram scores of the table's entries that a continuation walk reaches (not
    // below a node whose key is a control key): what the walk over the image adds up, from the
    // table alone. Known for an image whose checksum was verified at open and whose control
    // keys all sit on children of the root; otherwise, or when the sum overflows, none.
    std::optional<uint64_t> tableShare(const Table& table) const;
    // The words that begin n-grams, in node order: context(i) is the i-th of them, its
    // continuations are continuations(context(i)).
    std::size_t contextCount() const { return contextCount_; }
    Node context(std::size_t i) const { return i < contextCount_ ? contexts_[2 * i] : none; }
    // The size of the tables section in 4-byte words.
    std::size_t tableWordCount() const { return tableWords_; }
    // The offset of `table` in the tables section (in 4-byte words), noTable for an invalid one
    // or one of another image.
    uint32_t tableOffset(const Table& table) const;

    // --- Statistics of the source load: what calculateFrequency reads ---
    const std::map<EntryType, int64_t>& scoreSums() const { return scoreSums_; }
    const std::map<EntryType, int64_t>& entryCounts() const { return entryCounts_; }
    // Number of words, shortcuts, n-gram entries (of every length) in the image.
    uint64_t wordCount() const { return wordCount_; }
    uint64_t shortcutCount() const { return shortcutCount_; }
    uint64_t entryCount() const { return entryCount_; }

    // --- The file ---
    // The section table as the header lists it, and the body checksum the header holds.
    const std::vector<image::SectionInfo>& sections() const { return sections_; }
    uint64_t checksum() const { return checksum_; }
    // A number no other image opened in this process has had: caches of what an image holds key
    // on it, as an image's address may be reused by the next one.
    uint64_t serial() const { return serial_; }

  private:
    friend std::shared_ptr<const DictionaryImage> openDictionaryImage(const std::filesystem::path& path,
                                                                      bool verifyChecksum);
    friend std::shared_ptr<const DictionaryImage> dictionaryImageFromBytes(std::string bytes, bool verifyChecksum);
    friend void verifyDictionaryImage(const DictionaryImage& image);
    DictionaryImage() = default;

    // Checks the header, the section table, the checksum (when asked) and the small sections,
    // and sets the members from them; throws "Not a valid dictionary image ...".
    void parse(bool verifyChecksum);

    Table tableAt(uint32_t offset) const;
    int64_t largeNodeScore(Node node) const;

    std::filesystem::path path_;
    // The mapping (or owned bytes) and its size.
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::string ownedBytes_;

    const image::RawNode* nodes_ = nullptr;
    uint32_t nodeCount_ = 0;
    // The key masks section (one 4-byte word per node), or null when the image has none.
    const uint32_t* keyMasks_ = nullptr;
    std::vector<std::string> keys_;
    std::string emptyKey_;
    const uint32_t* tables_ = nullptr;  // the tables section, in 4-byte words
    std::size_t tableWords_ = 0;
    // (node, table offset) sorted by node.
    const uint32_t* contexts_ = nullptr;
    std::size_t contextCount_ = 0;
    // Shortcuts: (node, text offset, text length) sorted by node, and their texts.
    std::vector<std::pair<Node, std::string>> shortcuts_;
    // Scores that do not fit 32 bits: (node, score) and (entry position in the tables section,
    // score), each sorted by its first member.
    std::vector<std::pair<uint32_t, int64_t>> largeNodeScores_;
    std::vector<std::pair<std::size_t, int64_t>> largeEntryScores_;
    std::map<EntryType, int64_t> scoreSums_;
    std::map<EntryType, int64_t> entryCounts_;
    uint64_t wordCount_ = 0;
    uint64_t shortcutCount_ = 0;
    uint64_t entryCount_ = 0;
    std::vector<image::SectionInfo> sections_;
    uint64_t checksum_ = 0;
    uint64_t serial_ = nextSerial();
    // For tableShare: the node ranges [from, to) of the root's children with a control key and
    // of their descendants, and whether no other node has a control key.
    std::vector<std::pair<Node, Node>> rootControlBlocks_;
    bool controlKeysOnlyAtRoot_ = false;

    static uint64_t nextSerial();
};

// Whether the file at `path` begins with the image magic. False for a file that cannot be read.
bool isDictionaryImageFile(const std::filesystem::path& path);

// Maps the image at `path` read-only and checks it (see Trust above). Throws std::runtime_error
// naming the file: "Cannot open file '<path>'", and "Not a valid dictionary image '<path>':
// <what>" for a truncated, damaged, other-version or other-byte-order file.
std::shared_ptr<const DictionaryImage> openDictionaryImage(const std::filesystem::path& path);
// The same; with `verifyChecksum` false the body checksum is not computed, so that opening
// reads only the header and the small sections (for a file whose integrity is known, such as
// one the process has just checked).
std::shared_ptr<const DictionaryImage> openDictionaryImage(const std::filesystem::path& path, bool verifyChecksum);

// The same checks over bytes in memory (tests, the fuzz target). With `verifyChecksum` false the
// body checksum is not compared, so that the structural checks can be exercised.
std::shared_ptr<const DictionaryImage> dictionaryImageFromBytes(std::string bytes, bool verifyChecksum = true);

// The image of `dictionary`: its entries under its id in its trie (the trie may be shared, only
// this id's records count), as a save of the dictionary would write them and a load would read
// them back. Throws std::runtime_error when the dictionary cannot be held by an image (more than
// 65,535 distinct keys, more than 2^32 - 2 nodes or table words).
std::string buildDictionaryImage(LatinDictionary& dictionary);
// The same, reporting its progress: `progress(done, total)` is called now and then with a rising
// `done` of `total` steps (the nodes and the n-gram tables), and once with done == total.
std::string buildDictionaryImage(LatinDictionary& dictionary,
                                 const std::function<void(uint64_t done, uint64_t total)>& progress);

// Writes buildDictionaryImage's bytes to `path` crash-safely: a new file, synced, renamed over
// the target, so that a process that has the old file mapped keeps reading it unchanged.
void writeDictionaryImage(LatinDictionary& dictionary, const std::filesystem::path& path);
// The same for the bytes of an image built already. Throws std::runtime_error naming the file
// ("Cannot open file '<path>'" when it cannot be created, "Cannot write file '<path>': ..."
// and the like); the previous file is then untouched.
void writeDictionaryImageFile(std::string_view bytes, const std::filesystem::path& path);

// Inserts every entry of the image into `dictionary` (its id, its trie), with the image's scores
// and flags, and sets its frequency tables to the image's, as if its source had been loaded.
void materializeDictionaryImage(const DictionaryImage& image, LatinDictionary& dictionary);

// Checks the deep structure that opening leaves to the accessors' bounds checks: the word
// trie's layout (every node in its place of the depth-first groups, each exactly once), sorted
// children and valid key ids, the node flags and subtree bounds against the records, every
// n-gram table (in range, sorted, each reached once, naming word nodes, totals), the large
// scores, and the counts and frequency tables against the content. Throws std::runtime_error
// "Not a valid dictionary image '<path>': <what>" for the first fault. Linear in the size of
// the image; for `zynkey dict check` and tests, not for every open.
void verifyDictionaryImage(const DictionaryImage& image);

}  // namespace zyn::nlp
