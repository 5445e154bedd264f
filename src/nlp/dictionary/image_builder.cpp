// Building a dictionary image from a LatinDictionary, and writing it to a file crash-safely.
//
// The dictionary is first saved to text and loaded back into a dictionary of its own trie, so
// that the image holds exactly what a save would keep, in the form a load gives it (n-gram
// properties on a word's own node, n-grams through an empty word and scores below 0 are gone
// as a save and load make them go), and so that the result does not depend on the order in
// which the trie's children were created. That trie is then flattened:
//
// 1. its word level (every node above an n-gram separator) and the one-cluster control words
//    that n-grams name without a word of their own become the word trie, laid out in
//    depth-first groups, each group's children by their subtrees' largest score (see
//    dictionary_image.hpp);
// 2. each node's flags, word score and subtree bound follow from its record and its subtree;
// 3. the separator subtree of every word that holds a record becomes that word's table of
//    second words, each entry naming its word by its node in the word trie, and the separator
//    subtree of each entry's node the entry's table, level by level.
//
// Every walk keeps its own stack: neither the depth of a word nor the length of an n-gram
// recurses.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/file_replacement.hpp"
#include "nlp/dictionary/image_layout.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"

namespace zyn::nlp {

namespace layout = image::layout;

namespace {

constexpr uint32_t noNode = 0xFFFFFFFFu;

// The one-byte words of codes 0 to 31, as keys that outlive the build.
const std::array<std::string, 32>& controlKeys() {
    static const std::array<std::string, 32> keys = [] {
        std::array<std::string, 32> made;
        for (std::size_t code = 0; code < made.size(); ++code) made[code] = std::string(1, static_cast<char>(code));
        return made;
    }();
    return keys;
}

// The least bound byte that covers `score` (image::encodeScoreBound, by binary search over
// the increasing table instead of a scan).
uint8_t boundOf(uint64_t score) {
    if (score == 0) return 0;
    const uint64_t* begin = image::boundTable.values + 1;
    const uint64_t* end = image::boundTable.values + image::unknownBound;
    const uint64_t* found = std::lower_bound(begin, end, score);
    return found == end ? image::unknownBound : static_cast<uint8_t>(found - image::boundTable.values);
}

class ImageBuilder {
  public:
    ImageBuilder(const TrieNode<>& root, signed char id, const std::function<void(uint64_t, uint64_t)>& progress)
        : root_(root), id_(id), progress_(progress) {}

    std::string build(const std::map<EntryType, int64_t>& scoreSums, const std::map<EntryType, int64_t>& entryCounts) {
        collectWordTrie();
        addControlWordsOfNgrams();
        makeKeyTable();
        sortChildren();
        computeBounds();
        layOut();
        total_ = static_cast<uint64_t>(words_.size()) * 2;
        report(words_.size());
        makeNodes();
        makeTables();
        report(total_);
        return assemble(scoreSums, entryCounts);
    }

  private:
    // A node of the word trie, in the order of collection (a node before its children).
    struct WordNode {
        const TrieNode<>* trie;  // null for a control word that only n-grams name
        const std::string* key;
        uint32_t parent;
        uint16_t keyId = 0;
        uint32_t index = 0;  // its place in the image
    };

    const EntryProperties* recordOf(const TrieNode<>* node) const {
        if (node == nullptr) return nullptr;
        auto found = node->properties.find(id_);
        return found == node->properties.end() ? nullptr : &found->second;
    }

    void report(uint64_t done) {
        if (progress_) progress_(std::min(done, total_), total_);
    }

    // Every node above the separators, depth first.
    void collectWordTrie() {
        static const std::string emptyKey;
        words_.push_back({&root_, &emptyKey, noNode});
        std::vector<std::pair<const TrieNode<>*, uint32_t>> stack{{&root_, 0}};
        while (!stack.empty()) {
            const auto [node, index] = stack.back();
            stack.pop_back();
            for (const auto& child : node->children) {
                if (child->key == ngramSeparator) continue;
                words_.push_back({child.get(), &child->key, index});
                stack.emplace_back(child.get(), static_cast<uint32_t>(words_.size() - 1));
                if (words_.size() > layout::maxNodes) {
                    throw std::runtime_error("Cannot build a dictionary image: the dictionary has more than 2^32 - 2 nodes");
                }
            }
        }
    }

    // The separator child of a node that holds a record (the writer and the frequency walk enter
    // no other), or null.
    const TrieNode<>* separatorOf(const TrieNode<>* node) const {
        if (recordOf(node) == nullptr) return nullptr;
        return node->findChild(ngramSeparator);
    }

    // A control word that an n-gram names (the start token) is a word node below the root, as
    // it is in the trie of a session that trains; a dictionary whose file names it only in
    // n-grams has no such node above its separators.
    void addControlWordsOfNgrams() {
        std::array<bool, 32> atRoot{};
        for (const auto& child : root_.children) {
            if (isControlKey(child->key) && child->key != ngramSeparator) {
                atRoot[static_cast<unsigned char>(child->key[0])] = true;
            }
        }
        std::array<bool, 32> needed{};
        std::vector<const TrieNode<>*> stack;
        for (const WordNode& word : words_) {
            if (const TrieNode<>* separator = separatorOf(word.trie)) stack.push_back(separator);
        }
        while (!stack.empty()) {
            const TrieNode<>* node = stack.back();
            stack.pop_back();
            const bool isSeparator = node->key == ngramSeparator;
            for (const auto& child : node->children) {
                if (child->key == ngramSeparator) continue;
                if (isSeparator && isControlKey(child->key) && recordOf(child.get()) != nullptr) {
                    needed[static_cast<unsigned char>(child->key[0])] = true;
                }
                stack.push_back(child.get());
                if (const TrieNode<>* next = separatorOf(child.get())) stack.push_back(next);
            }
        }
        for (std::size_t code = 0; code < needed.size(); ++code) {
            if (needed[code] && !atRoot[code]) words_.push_back({nullptr, &controlKeys()[code], 0});
        }
    }

    void makeKeyTable() {
        for (std::size_t i = 1; i < words_.size(); ++i) {
            const std::string& key = *words_[i].key;
            if (key.empty() || key == ngramSeparator) {
                throw std::runtime_error("Cannot build a dictionary image: a word holds an empty cluster or the n-gram separator");
            }
            keyIds_.try_emplace(key, 0);
        }
        if (keyIds_.size() > layout::maxKeys) {
            throw std::runtime_error(fmt::format(
                "Cannot build a dictionary image: the dictionary has {} distinct grapheme clusters, more than {}",
                keyIds_.size(), layout::maxKeys));
        }
        keys_.reserve(keyIds_.size());
        for (const auto& entry : keyIds_) keys_.push_back(entry.first);
        std::sort(keys_.begin(), keys_.end());
        for (std::size_t i = 0; i < keys_.size(); ++i) keyIds_[keys_[i]] = static_cast<uint16_t>(i);
        for (std::size_t i = 1; i < words_.size(); ++i) words_[i].keyId = keyIds_.at(*words_[i].key);
    }

    // The children of every node, sorted by key id (which orders them by key bytes), as one
    // array indexed by childStart_.
    void sortChildren() {
        childStart_.assign(words_.size() + 1, 0);
        for (std::size_t i = 1; i < words_.size(); ++i) ++childStart_[words_[i].parent + 1];
        for (std::size_t i = 1; i <= words_.size(); ++i) childStart_[i] += childStart_[i - 1];
        children_.resize(words_.size() - 1);
        std::vector<uint32_t> filled(childStart_.begin(), childStart_.end() - 1);
        for (std::size_t i = 1; i < words_.size(); ++i) children_[filled[words_[i].parent]++] = static_cast<uint32_t>(i);
        for (std::size_t i = 0; i < words_.size(); ++i) {
            std::sort(children_.begin() + childStart_[i], children_.begin() + childStart_[i + 1],
                      [this](uint32_t a, uint32_t b) { return words_[a].keyId < words_[b].keyId; });
        }
    }

    std::span<const uint32_t> childrenOf(uint32_t word) const {
        return {children_.data() + childStart_[word], children_.data() + childStart_[word + 1]};
    }

    // The child of `word` keyed `key`, or noNode.
    uint32_t findChild(uint32_t word, const std::string& key) const {
        auto id = keyIds_.find(key);
        if (id == keyIds_.end()) return noNode;
        const std::span<const uint32_t> group = childrenOf(word);
        auto found = std::lower_bound(group.begin(), group.end(), id->second,
                                      [this](uint32_t child, uint16_t wanted) { return words_[child].keyId < wanted; });
        return (found != group.end() && words_[*found].keyId == id->second) ? *found : noNode;
    }

    // The largest record score at or below every word node (each record counting at least 1):
    // a node is collected before its children, so walking the collection backwards sees every
    // child before its parent.
    void computeBounds() {
        largest_.assign(words_.size(), 0);
        for (std::size_t i = words_.size(); i-- > 0;) {
            if (const EntryProperties* record = recordOf(words_[i].trie)) {
                largest_[i] = std::max<uint64_t>(largest_[i], 1);
                if (record->word) {
                    largest_[i] = std::max<uint64_t>(largest_[i],
                                                     static_cast<uint64_t>(std::max<int64_t>(0, record->word->absoluteScore)));
                }
            }
            if (i != 0) largest_[words_[i].parent] = std::max(largest_[words_[i].parent], largest_[i]);
        }
        // The groups as laid out: the child with the most frequent entry first (ties by key), so
        // that a search, which walks children in this order, meets the likeliest words first and
        // can leave out more of the rest by the bounds. childrenOf stays sorted by key.
        laidOut_ = children_;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            std::sort(laidOut_.begin() + childStart_[i], laidOut_.begin() + childStart_[i + 1], [this](uint32_t a, uint32_t b) {
                if (largest_[a] != largest_[b]) return largest_[a] > largest_[b];
                return words_[a].keyId < words_[b].keyId;
            });
        }
    }

    std::span<const uint32_t> laidOutChildrenOf(uint32_t word) const {
        return {laidOut_.data() + childStart_[word], laidOut_.data() + childStart_[word + 1]};
    }

    // Image order: the root, its group, then the descendant block of each child in turn.
    void layOut() {
        order_.resize(words_.size());
        firstChild_.assign(words_.size(), 0);
        order_[0] = 0;
        uint32_t next = 1;
        std::vector<uint32_t> stack{0};
        while (!stack.empty()) {
            const uint32_t word = stack.back();
            stack.pop_back();
            firstChild_[word] = next;
            const std::span<const uint32_t> group = laidOutChildrenOf(word);
            for (const uint32_t child : group) {
                words_[child].index = next;
                order_[next++] = child;
            }
            for (auto child = group.rbegin(); child != group.rend(); ++child) stack.push_back(*child);
        }
    }

    void makeNodes() {
        nodes_.assign(words_.size(), image::RawNode{});
        // Bounds and key masks from the leaves up: a node is collected before its children, so
        // walking the collection backwards sees every child before its parent.
        std::vector<uint64_t> largest(words_.size(), 0);
        std::vector<uint32_t> masks(words_.size(), 0);
        keyMasks_.assign(words_.size(), 0);
        for (std::size_t i = words_.size(); i-- > 0;) {
            const WordNode& word = words_[i];
            image::RawNode& raw = nodes_[word.index];
            raw.firstChild = firstChild_[i];
            raw.keyId = word.keyId;
            uint8_t flags = 0;
            if (const EntryProperties* record = recordOf(word.trie)) {
                flags |= image::nodeRecord;
                largest[i] = std::max<uint64_t>(largest[i], 1);  // every record counts at least 1
                if (record->word) {
                    flags |= image::nodeWord;
                    if (record->word->isPossiblyOffensive) flags |= image::nodeOffensive;
                    if (record->word->isHidden) flags |= image::nodeHidden;
                    const int64_t score = std::max<int64_t>(0, record->word->absoluteScore);
                    largest[i] = std::max<uint64_t>(largest[i], static_cast<uint64_t>(score));
                    if (score >= static_cast<int64_t>(image::scoreOverflow)) {
                        raw.score = image::scoreOverflow;
                        largeNodeScores_.emplace_back(word.index, score);
                    } else {
                        raw.score = static_cast<uint32_t>(score);
                    }
                    ++wordCount_;
                }
                if (record->shortcut) {
                    flags |= image::nodeShortcut;
                    shortcuts_.emplace_back(word.index, &record->shortcut->expansion);
                }
            }
            if (childStart_[i + 1] != childStart_[i]) flags |= image::nodeHasChildren;
            raw.flags = flags;
            raw.bound = boundOf(largest[i]);
            if (i != 0) largest[word.parent] = std::max(largest[word.parent], largest[i]);
            keyMasks_[word.index] = masks[i];
            // A control key's subtree is no part of its parent's words.
            if (i != 0 && !isControlKey(*word.key)) masks[word.parent] |= masks[i] | image::keyClassBit(*word.key);
        }
        nodes_[0].flags |= image::nodeLastSibling;  // the root has no siblings
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const std::span<const uint32_t> group = laidOutChildrenOf(static_cast<uint32_t>(i));
            if (!group.empty()) nodes_[words_[group.back()].index].flags |= image::nodeLastSibling;
        }
        std::sort(largeNodeScores_.begin(), largeNodeScores_.end());
        std::sort(shortcuts_.begin(), shortcuts_.end());
    }

    // One table to write: the entries below `separator`; its offset goes into the table field
    // at `patch` (a word of tables_), or into the context of `context`.
    struct TableTask {
        const TrieNode<>* separator;
        std::size_t patch;
        uint32_t context;
    };

    struct Entry {
        uint32_t word;
        const TrieNode<>* node;
        const EntryProperties* record;
    };

    // The entries below a separator: every node of its word level (above the next separators)
    // that holds a record, with the word trie's node of the word its path spells.
    void entriesBelow(const TrieNode<>* separator, std::vector<Entry>& entries) {
        entries.clear();
        // (trie node, the word trie's node for the same path, or noNode)
        std::vector<std::pair<const TrieNode<>*, uint32_t>>& stack = entryStack_;
        stack.clear();
        stack.emplace_back(separator, 0);
        while (!stack.empty()) {
            const auto [node, word] = stack.back();
            stack.pop_back();
            for (const auto& child : node->children) {
                if (child->key == ngramSeparator) continue;
                const uint32_t childWord = word == noNode ? noNode : findChild(word, child->key);
                if (const EntryProperties* record = recordOf(child.get())) {
                    if (childWord == noNode) {
                        throw std::runtime_error(
                            "Cannot build a dictionary image: an n-gram names a word that is neither a word of the "
                            "dictionary nor a control character");
                    }
                    entries.push_back({words_[childWord].index, child.get(), record});
                }
                stack.emplace_back(child.get(), childWord);
            }
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.word < b.word; });
    }

    // The tables, each followed by the tables of its entries (depth first, in entry order), the
    // tables of contexts in node order.
    void makeTables() {
        std::vector<TableTask> tasks;
        std::vector<Entry> entries;
        for (uint32_t index = 0; index < words_.size(); ++index) {
            const uint32_t word = order_[index];
            const TrieNode<>* separator = separatorOf(words_[word].trie);
            if (separator == nullptr) continue;
            tasks.push_back({separator, 0, index});
            while (!tasks.empty()) {
                const TableTask task = tasks.back();
                tasks.pop_back();
                entriesBelow(task.separator, entries);
                if (entries.empty()) continue;
                const auto offset = static_cast<uint32_t>(tables_.size());
                if (task.patch != 0) {
                    tables_[task.patch] = offset;
                } else {
                    contexts_.emplace_back(task.context, offset);
                    nodes_[task.context].flags |= image::nodeContinuations;
                }
                tables_.push_back(static_cast<uint32_t>(entries.size()));
                tables_.push_back(0);
                const std::size_t totalAt = tables_.size();
                tables_.push_back(0);
                tables_.push_back(0);
                uint64_t total = 0;
                const std::size_t firstTask = tasks.size();
                for (const Entry& entry : entries) {
                    const std::size_t position = tables_.size();
                    uint32_t score = 0;
                    uint32_t flags = 0;
                    if (entry.record->ngram) {
                        flags |= image::entryNgram;
                        const int64_t value = std::max<int64_t>(0, entry.record->ngram->absoluteScore);
                        total += static_cast<uint64_t>(value);
                        if (value >= static_cast<int64_t>(image::scoreOverflow)) {
                            score = image::scoreOverflow;
                            largeEntryScores_.emplace_back(position, value);
                        } else {
                            score = static_cast<uint32_t>(value);
                        }
                    }
                    tables_.push_back(entry.word);
                    tables_.push_back(score);
                    tables_.push_back(image::noTable);
                    tables_.push_back(flags);
                    if (const TrieNode<>* next = separatorOf(entry.node)) tasks.push_back({next, position + 2, 0});
                    ++entryCount_;
                }
                tables_[totalAt] = static_cast<uint32_t>(total);
                tables_[totalAt + 1] = static_cast<uint32_t>(total >> 32);
                // The block maxima: the largest score of every 16 entries, each counting at least 1.
                const std::size_t entriesAt = totalAt + 2;
                for (std::size_t first = 0; first < entries.size(); first += image::entriesPerBlock) {
                    uint32_t largest = 1;
                    for (std::size_t e = first; e < entries.size() && e < first + image::entriesPerBlock; ++e) {
                        largest = std::max(largest, std::max<uint32_t>(1, tables_[entriesAt + e * layout::entryWords + 1]));
                    }
                    tables_.push_back(largest);
                }
                // The first entry's table comes first.
                std::reverse(tasks.begin() + static_cast<std::ptrdiff_t>(firstTask), tasks.end());
                if (tables_.size() > layout::maxTableWords) {
                    throw std::runtime_error("Cannot build a dictionary image: its n-gram tables exceed 2^32 - 2 words");
                }
            }
            if (index % 4096 == 0) report(words_.size() + index);
        }
    }

    static void pad(std::string& out) {
        while (out.size() % layout::sectionAlignment != 0) out.push_back('\0');
    }

    std::string assemble(const std::map<EntryType, int64_t>& scoreSums, const std::map<EntryType, int64_t>& entryCounts) {
        // Small sections first, so that an open without the checksum reads the file's first
        // pages only; then the nodes, which searches read most, then the tables.
        std::vector<std::pair<uint32_t, std::string>> sections;
        {
            std::string counts;
            layout::put64(counts, wordCount_);
            layout::put64(counts, shortcuts_.size());
            layout::put64(counts, entryCount_);
            sections.emplace_back(layout::counts, std::move(counts));
        }
        {
            std::string statistics;
            for (const auto& [type, count] : entryCounts) {
                auto sum = scoreSums.find(type);
                layout::put32(statistics, static_cast<uint32_t>(type.value));
                layout::put32(statistics, 0);
                layout::put64(statistics, static_cast<uint64_t>(sum == scoreSums.end() ? 0 : sum->second));
                layout::put64(statistics, static_cast<uint64_t>(count));
            }
            sections.emplace_back(layout::statistics, std::move(statistics));
        }
        {
            std::string keys;
            layout::put32(keys, static_cast<uint32_t>(keys_.size()));
            layout::put32(keys, 0);
            uint64_t offset = 0;
            layout::put32(keys, 0);
            for (const std::string& key : keys_) {
                offset += key.size();
                layout::put32(keys, static_cast<uint32_t>(offset));
            }
            for (const std::string& key : keys_) keys += key;
            sections.emplace_back(layout::keys, std::move(keys));
        }
        {
            std::string shortcuts;
            layout::put32(shortcuts, static_cast<uint32_t>(shortcuts_.size()));
            layout::put32(shortcuts, 0);
            uint64_t offset = 0;
            for (const auto& [node, expansion] : shortcuts_) {
                layout::put32(shortcuts, node);
                layout::put32(shortcuts, static_cast<uint32_t>(offset));
                layout::put32(shortcuts, static_cast<uint32_t>(expansion->size()));
                offset += expansion->size();
            }
            if (offset > 0xFFFFFFFFu) throw std::runtime_error("Cannot build a dictionary image: its shortcuts exceed 4 GB");
            for (const auto& entry : shortcuts_) shortcuts += *entry.second;
            sections.emplace_back(layout::shortcuts, std::move(shortcuts));
        }
        {
            std::string large;
            for (const auto& [node, score] : largeNodeScores_) {
                layout::put32(large, node);
                layout::put32(large, 0);
                layout::put64(large, static_cast<uint64_t>(score));
            }
            sections.emplace_back(layout::largeNodeScores, std::move(large));
        }
        {
            std::string large;
            for (const auto& [position, score] : largeEntryScores_) {
                layout::put64(large, position);
                layout::put64(large, static_cast<uint64_t>(score));
            }
            sections.emplace_back(layout::largeEntryScores, std::move(large));
        }
        {
            std::string contexts;
            for (const auto& [node, offset] : contexts_) {
                layout::put32(contexts, node);
                layout::put32(contexts, offset);
            }
            sections.emplace_back(layout::contexts, std::move(contexts));
        }
        {
            std::string nodes;
            nodes.reserve(nodes_.size() * layout::nodeSize);
            for (const image::RawNode& node : nodes_) {
                layout::put32(nodes, node.firstChild);
                nodes.push_back(static_cast<char>(node.keyId & 0xFF));
                nodes.push_back(static_cast<char>(node.keyId >> 8));
                nodes.push_back(static_cast<char>(node.flags));
                nodes.push_back(static_cast<char>(node.bound));
                layout::put32(nodes, node.score);
            }
            sections.emplace_back(layout::nodes, std::move(nodes));
        }
        {
            std::string masks;
            masks.reserve(keyMasks_.size() * 4);
            for (const uint32_t mask : keyMasks_) layout::put32(masks, mask);
            sections.emplace_back(layout::keyMasks, std::move(masks));
        }
        {
            std::string tables;
            tables.reserve(tables_.size() * 4);
            for (const uint32_t word : tables_) layout::put32(tables, word);
            sections.emplace_back(layout::tables, std::move(tables));
        }

        std::string out(layout::sectionTableOffset, '\0');
        std::memcpy(out.data(), image::magic, sizeof(image::magic));
        layout::set32(out, layout::versionOffset, image::formatVersion);
        layout::set32(out, layout::byteOrderOffset, image::byteOrderMark);
        const std::size_t headerSize = layout::sectionTableOffset + sections.size() * layout::sectionEntrySize;
        layout::set32(out, layout::headerSizeOffset, static_cast<uint32_t>(headerSize));
        layout::set32(out, layout::sectionCountOffset, static_cast<uint32_t>(sections.size()));
        out.resize(headerSize, '\0');
        pad(out);
        std::size_t total = out.size();
        for (const auto& section : sections) total += section.second.size() + layout::sectionAlignment;
        out.reserve(total);
        for (std::size_t i = 0; i < sections.size(); ++i) {
            const std::size_t entry = layout::sectionTableOffset + i * layout::sectionEntrySize;
            layout::set32(out, entry, sections[i].first);
            layout::set64(out, entry + 8, out.size());
            layout::set64(out, entry + 16, sections[i].second.size());
            out += sections[i].second;
            pad(out);
            sections[i].second.clear();
            sections[i].second.shrink_to_fit();
        }
        layout::set64(out, layout::fileSizeOffset, out.size());
        layout::set64(out, layout::checksumOffset, layout::imageChecksum(out));
        return out;
    }

    const TrieNode<>& root_;
    const signed char id_;
    const std::function<void(uint64_t, uint64_t)>& progress_;
    uint64_t total_ = 0;

    std::vector<WordNode> words_;
    std::unordered_map<std::string, uint16_t> keyIds_;
    std::vector<std::string> keys_;
    std::vector<uint32_t> childStart_;
    std::vector<uint32_t> children_;
    std::vector<uint32_t> laidOut_;     // children_ in layout order, group by group
    std::vector<uint64_t> largest_;     // by collection index
    std::vector<uint32_t> order_;       // image index -> collection index
    std::vector<uint32_t> firstChild_;  // by collection index
    std::vector<std::pair<const TrieNode<>*, uint32_t>> entryStack_;

    std::vector<image::RawNode> nodes_;  // by image index
    std::vector<uint32_t> keyMasks_;     // by image index
    std::vector<uint32_t> tables_;
    std::vector<std::pair<uint32_t, uint32_t>> contexts_;
    std::vector<std::pair<uint32_t, const std::string*>> shortcuts_;
    std::vector<std::pair<uint32_t, int64_t>> largeNodeScores_;
    std::vector<std::pair<uint64_t, int64_t>> largeEntryScores_;
    uint64_t wordCount_ = 0;
    uint64_t entryCount_ = 0;
};

}  // namespace

std::string buildDictionaryImage(LatinDictionary& dictionary) { return buildDictionaryImage(dictionary, {}); }

std::string buildDictionaryImage(LatinDictionary& dictionary, const std::function<void(uint64_t, uint64_t)>& progress) {
    // An image-backed dictionary holds its entries in its image: build from them.
    if (dictionary.image != nullptr) {
        LatinDictionary copy(dictionary.id);
        materializeDictionaryImage(*dictionary.image, copy);
        return buildDictionaryImage(copy, progress);
    }
    // What a save writes, as a load reads it back (see the top of this file).
    std::string text;
    {
        std::ostringstream out;
        dictionary.serialize(out);
        text = std::move(out).str();
    }
    LatinDictionary normalized(dictionary.id);
    {
        std::istringstream in(std::move(text));
        normalized.deserialize(in);
    }
    ImageBuilder builder(*normalized.root, normalized.id, progress);
    return builder.build(normalized.scoreSums, normalized.entryCounts);
}

void writeDictionaryImage(LatinDictionary& dictionary, const std::filesystem::path& path) {
    writeDictionaryImageFile(buildDictionaryImage(dictionary), path);
}

void writeDictionaryImageFile(std::string_view bytes, const std::filesystem::path& path) {
    // A new file renamed over the old one: a process that has the old file mapped keeps reading
    // the old bytes, where writing in place could truncate the pages under its mapping.
    detail::replaceFileContent(path, [bytes](std::ostream& stream) {
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
}

}  // namespace zyn::nlp
