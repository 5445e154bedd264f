// The per-dictionary record that a trie node holds for the entries ending at it, the entry
// type that keys frequency tables, and the reserved control keys of the trie.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zyn::nlp {

namespace detail {
// The storage of trie nodes and of the records' properties (nlp/core/node_arena.cpp): packed
// into chunks that are given back once everything in them has been freed. `size` is the
// object's size, the same in both calls.
void* allocateTrieStorage(std::size_t size);
void releaseTrieStorage(void* storage, std::size_t size) noexcept;
}  // namespace detail

// A word's properties in one dictionary. Value-initialised to zero.
struct WordEntryProperties {
    // The word's number in the last written words section of its file (0 until first saved).
    int32_t wordId = 0;
    // Raw usage score; training raises it, frequency recalculation lowers it (never below 0).
    int64_t absoluteScore = 0;
    // Flag "p" of the file: left out of suggestions unless the request allows it.
    bool isPossiblyOffensive = false;
    // Flag "h" of the file: left out of suggestions unless the request allows it.
    bool isHidden = false;
    // Made with new in the trie storage, as the nodes are.
    static void* operator new(std::size_t size) { return detail::allocateTrieStorage(size); }
    static void operator delete(void* storage, std::size_t size) noexcept { detail::releaseTrieStorage(storage, size); }
};

// An n-gram's properties in one dictionary, on the node that ends its last word.
struct NgramEntryProperties {
    int64_t absoluteScore = 0;
    // Made with new in the trie storage, as the nodes are.
    static void* operator new(std::size_t size) { return detail::allocateTrieStorage(size); }
    static void operator delete(void* storage, std::size_t size) noexcept { detail::releaseTrieStorage(storage, size); }
};

// A shortcut's properties: typing the node's word exactly offers `expansion`.
struct ShortcutEntryProperties {
    std::string expansion;
    // Set to 1 when read from a file; not written to files.
    int64_t absoluteScore = 0;
    // Made with new in the trie storage, as the nodes are.
    static void* operator new(std::size_t size) { return detail::allocateTrieStorage(size); }
    static void operator delete(void* storage, std::size_t size) noexcept { detail::releaseTrieStorage(storage, size); }
};

// One dictionary's record at one node. Each kind is null when absent; a record with all three
// null is legal (inner words of n-grams get one).
class EntryProperties {
  public:
    std::unique_ptr<WordEntryProperties> word;
    std::unique_ptr<NgramEntryProperties> ngram;
    std::unique_ptr<ShortcutEntryProperties> shortcut;

    // The held properties; throw std::runtime_error "<Kind> properties is not initialized"
    // when there are none.
    WordEntryProperties* wordProperties() const;
    NgramEntryProperties* ngramProperties() const;
    ShortcutEntryProperties* shortcutProperties() const;

    // The held properties, created zero-initialised when absent.
    WordEntryProperties* wordPropertiesOrCreate();
    NgramEntryProperties* ngramPropertiesOrCreate();
    ShortcutEntryProperties* shortcutPropertiesOrCreate();

    void removeWordProperties();
    void removeNgramProperties();
    void removeShortcutProperties();
};

// Kind of entry: 1 words, -1 shortcuts, n >= 2 n-grams of n words. Orders by its value.
class EntryType {
  public:
    int32_t value = 0;

    constexpr EntryType() = default;
    constexpr explicit EntryType(int32_t v) : value(v) {}

    constexpr bool operator==(const EntryType& other) const { return value == other.value; }
    constexpr auto operator<=>(const EntryType& other) const { return value <=> other.value; }

    static constexpr EntryType word() { return EntryType(1); }
    static constexpr EntryType shortcut() { return EntryType(-1); }
    static constexpr EntryType ngram(int32_t words) { return EntryType(words); }
};

// The key between the words of an n-gram path (the byte 0x1E).
//
// Both reserved keys are constant views, not std::string objects: an object that needs
// construction at load time, defined in a header, exists once per binary that includes it, and
// a host built apart from the library (another compiler, another standard library) would bind
// the library's references to its own copy before that copy has been constructed. A view needs
// no construction. Trie lookups take it as it is (TrieNode::findChild and its siblings accept
// any key type that compares with the node's key); where a std::string is needed, make one.
inline constexpr std::string_view ngramSeparator{"\x1E", 1};
// The one-cluster word for positions before the start of a text or sentence (the byte 0x02).
inline constexpr std::string_view ngramStartToken{"\x02", 1};

// True for a key of exactly one byte below 0x20: searches never enter it, wordAt stops at it.
inline bool isControlKey(const std::string& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) < 0x20;
}

}  // namespace zyn::nlp
