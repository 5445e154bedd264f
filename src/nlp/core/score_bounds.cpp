#include "nlp/core/score_bounds.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "nlp/core/entry_properties.hpp"

namespace zyn::nlp {
namespace {

// The bounds of the node's own records: the largest word or n-gram score, and at least 1 for
// any record.
std::array<uint32_t, 2> ownBounds(const TrieNode<>& node) {
    std::array<uint32_t, 2> bounds{};
    for (const auto& [id, record] : node.properties) {
        uint32_t& bound = bounds[scoreBoundSlot(id)];
        bound = std::max(bound, recordScoreBound(0));
        if (record.word) bound = std::max(bound, recordScoreBound(record.word->absoluteScore));
        if (record.ngram) bound = std::max(bound, recordScoreBound(record.ngram->absoluteScore));
    }
    return bounds;
}

// Direct score accesses so far, in the whole process.
std::atomic<uint64_t> directScoreAccesses{0};
// Events that may have changed some trie's records (see trieChangeCount).
std::atomic<uint64_t> trieChanges{0};
// The LibraryScoreWrites scopes this thread holds.
thread_local int libraryScoreWriteDepth = 0;

// Per trie root: the count of direct score accesses when its bounds were last exact. Never
// destroyed, since roots may be destroyed during static destruction.
struct TrustTable {
    std::mutex mutex;
    std::unordered_map<const void*, uint64_t> exactAt;
};

TrustTable& trustTable() {
    static TrustTable* table = new TrustTable;
    return *table;
}

void markExact(const void* root) noexcept {
    const uint64_t now = directScoreAccesses.load(std::memory_order_acquire);
    TrustTable& table = trustTable();
    std::lock_guard lock(table.mutex);
    try {
        table.exactAt[root] = now;
    } catch (...) {
        // Out of memory: the root stays untrusted, which is only slower.
        table.exactAt.erase(root);
    }
}

}  // namespace

namespace detail {

void noteTrieRootCreated(const void* root) noexcept {
    noteTrieChange();
    markExact(root);
}

void noteTrieRootDestroyed(const void* root) noexcept {
    noteTrieChange();
    TrustTable& table = trustTable();
    std::lock_guard lock(table.mutex);
    table.exactAt.erase(root);
}

}  // namespace detail

bool scoreBoundsTrusted(const TrieNode<>* root) {
    if (root == nullptr) return false;
    const uint64_t now = directScoreAccesses.load(std::memory_order_acquire);
    TrustTable& table = trustTable();
    std::lock_guard lock(table.mutex);
    const auto it = table.exactAt.find(root);
    return it != table.exactAt.end() && it->second == now;
}

void noteDirectScoreAccess() noexcept {
    // Within a library scope, the scope's end counts the change.
    if (libraryScoreWriteDepth == 0) {
        directScoreAccesses.fetch_add(1, std::memory_order_acq_rel);
        noteTrieChange();
    }
}

uint64_t trieChangeCount() noexcept { return trieChanges.load(std::memory_order_acquire); }

void noteTrieChange() noexcept { trieChanges.fetch_add(1, std::memory_order_acq_rel); }

void ensureScoreBoundsTrusted(TrieNode<>* root) {
    if (root != nullptr && !scoreBoundsTrusted(root)) recalculateScoreBounds(root);
}

LibraryScoreWrites::LibraryScoreWrites() noexcept {
    noteTrieChange();
    ++libraryScoreWriteDepth;
}
LibraryScoreWrites::~LibraryScoreWrites() {
    --libraryScoreWriteDepth;
    noteTrieChange();
}

void raiseScoreBound(TrieNode<>* node, signed char id, int64_t score) {
    const std::size_t slot = scoreBoundSlot(id);
    const uint32_t bound = recordScoreBound(score);
    while (node != nullptr && node->scoreBounds[slot] < bound) {
        node->scoreBounds[slot] = bound;
        // The parent of a separator does not cover the separator's subtree.
        if (node->key == ngramSeparator) break;
        node = node->parent;
    }
}

void recalculateScoreBounds(TrieNode<>* root) {
    if (root == nullptr) return;
    noteTrieChange();
    // Counted before the walk: an access during it (there is none, the walk owns the trie)
    // would leave the trie untrusted.
    const uint64_t start = directScoreAccesses.load(std::memory_order_acquire);
    struct Frame {
        TrieNode<>* node;
        std::size_t nextChild;
    };
    std::vector<Frame> stack{{root, 0}};
    root->scoreBounds = ownBounds(*root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        TrieNode<>* node = frame.node;
        if (frame.nextChild < node->children.size()) {
            TrieNode<>* child = node->children[frame.nextChild++].get();
            child->scoreBounds = ownBounds(*child);
            stack.push_back({child, 0});
            continue;
        }
        // All children done: fold this node's bounds into its parent's.
        stack.pop_back();
        if (!stack.empty() && node->key != ngramSeparator) {
            std::array<uint32_t, 2>& parent = stack.back().node->scoreBounds;
            for (std::size_t slot = 0; slot < parent.size(); ++slot) {
                parent[slot] = std::max(parent[slot], node->scoreBounds[slot]);
            }
        }
    }
    TrustTable& table = trustTable();
    std::lock_guard lock(table.mutex);
    try {
        table.exactAt[root] = start;
    } catch (...) {
        table.exactAt.erase(root);
    }
}

void forEachRecordAboveSeparators(TrieNode<>* root, signed char id,
                                  const std::function<void(std::span<const std::string>, TrieNode<>*, EntryProperties&)>& action) {
    if (root == nullptr) return;
    const bool prune = scoreBoundsTrusted(root);
    const std::size_t slot = scoreBoundSlot(id);
    // The same walk as TrieNode::forEach: pre-order, children in creation order, the keys of
    // the path in `buffer`.
    struct Frame {
        TrieNode<>* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    std::vector<std::string> buffer;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        const std::size_t depth = stack.size() - 1;
        if (child->key == ngramSeparator) continue;
        if (prune && child->scoreBounds[slot] == 0 && !isControlKey(child->key)) continue;
        buffer.resize(depth + 1);
        buffer[depth] = child->key;
        if (!child->properties.empty()) {
            auto record = child->properties.find(id);
            if (record != child->properties.end()) action(std::span<const std::string>(buffer.data(), depth + 1), child, record->second);
        }
        stack.push_back({child, 0});
    }
}

}  // namespace zyn::nlp
