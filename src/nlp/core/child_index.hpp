// A lookup of the children of wide trie nodes by key, for one writer that lays many paths in a
// row (a dictionary load).
//
// TrieNode::findChild scans the children in creation order, which is cheap for the usual node
// of one or a few children but costs a scan of thousands of keys per new child below a wide
// node, such as the n-gram separator of a frequent word: loading grew faster than the file.
// This index answers for the nodes with more than `wideNode` children from an open-addressing
// table of child pointers (a child's pointer gives both its parent and its key); narrower nodes
// are still scanned. A wide node is indexed on first use, with all of its children then, so
// nodes made before the index are covered too.
//
// It holds no ownership and changes nothing in the trie except through findOrCreate, which
// appends a child exactly as TrieNode::findOrCreate does. Valid only while every child added to
// an indexed node is added through it and no node is destroyed: it lives for one load.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/mapped_allocator.hpp"
#include "nlp/core/trie_node.hpp"

namespace zyn::nlp::detail {

class ChildIndex {
  public:
    // Nodes with more children than this are looked up in the table.
    static constexpr std::size_t wideNode = 2;

    // The child of `parent` keyed `key`, appended when there is none: the same node
    // parent->findOrCreate(key) returns.
    TrieNode<>* findOrCreate(TrieNode<>* parent, const std::string& key) {
        if (parent->children.size() <= wideNode) {
            TrieNode<>* child = parent->findOrCreate(key);
            if (parent->children.size() > wideNode) indexChildren(parent);
            return child;
        }
        if (!isIndexed(parent)) indexChildren(parent);
        const uint64_t hash = hashOf(parent, key);
        const std::size_t mask = children_.size() - 1;
        std::size_t slot = hash & mask;
        // The stored hash is compared first, so a probe touches no node but the one found.
        while (children_[slot].child != nullptr) {
            const Entry& entry = children_[slot];
            if (entry.hash == hash && entry.child->parent == parent && entry.child->key == key) return entry.child;
            slot = (slot + 1) & mask;
        }
        parent->children.push_back(std::make_unique<TrieNode<>>(key, parent));
        TrieNode<>* child = parent->children.back().get();
        children_[slot] = {hash, child};
        if (++childCount_ * 2 > children_.size()) growChildren(childCount_);
        return child;
    }

  private:
    struct Entry {
        uint64_t hash;
        TrieNode<>* child;
    };

    static uint64_t mix(uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }

    static uint64_t hashOf(const TrieNode<>* parent, const std::string& key) {
        uint64_t h = reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ULL;
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
        return mix(h);
    }

    static uint64_t hashOfParent(const TrieNode<>* parent) {
        return mix(reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ULL);
    }

    // A table size for `count` entries at most half full.
    static std::size_t sizeFor(std::size_t count, std::size_t size) {
        size = std::max<std::size_t>(64, size);
        while (count * 2 > size) size *= 2;
        return size;
    }

    void growChildren(std::size_t count) {
        std::vector<Entry, MappedAllocator<Entry>> bigger(sizeFor(count, children_.size()), Entry{0, nullptr});
        const std::size_t mask = bigger.size() - 1;
        for (const Entry& entry : children_) {
            if (entry.child == nullptr) continue;
            std::size_t slot = entry.hash & mask;
            while (bigger[slot].child != nullptr) slot = (slot + 1) & mask;
            bigger[slot] = entry;
        }
        children_.swap(bigger);
    }

    bool isIndexed(const TrieNode<>* parent) const {
        if (parents_.empty()) return false;
        const std::size_t mask = parents_.size() - 1;
        std::size_t slot = hashOfParent(parent) & mask;
        while (const TrieNode<>* indexed = parents_[slot]) {
            if (indexed == parent) return true;
            slot = (slot + 1) & mask;
        }
        return false;
    }

    // Enters every child of `parent` (the first of equal keys, as findChild finds it) and marks
    // the parent indexed.
    void indexChildren(TrieNode<>* parent) {
        if ((parentCount_ + 1) * 2 > parents_.size()) {
            std::vector<TrieNode<>*, MappedAllocator<TrieNode<>*>> bigger(sizeFor(parentCount_ + 1, parents_.size()),
                                                                          nullptr);
            const std::size_t mask = bigger.size() - 1;
            for (TrieNode<>* indexed : parents_) {
                if (indexed == nullptr) continue;
                std::size_t slot = hashOfParent(indexed) & mask;
                while (bigger[slot] != nullptr) slot = (slot + 1) & mask;
                bigger[slot] = indexed;
            }
            parents_.swap(bigger);
        }
        const std::size_t parentMask = parents_.size() - 1;
        std::size_t parentSlot = hashOfParent(parent) & parentMask;
        while (parents_[parentSlot] != nullptr) parentSlot = (parentSlot + 1) & parentMask;
        parents_[parentSlot] = parent;
        ++parentCount_;

        if ((childCount_ + parent->children.size()) * 2 > children_.size()) {
            growChildren(childCount_ + parent->children.size());
        }
        const std::size_t mask = children_.size() - 1;
        for (const auto& owned : parent->children) {
            TrieNode<>* child = owned.get();
            const uint64_t hash = hashOf(parent, child->key);
            std::size_t slot = hash & mask;
            bool present = false;
            while (children_[slot].child != nullptr) {
                const Entry& entry = children_[slot];
                if (entry.hash == hash && entry.child->parent == parent && entry.child->key == child->key) {
                    present = true;
                    break;
                }
                slot = (slot + 1) & mask;
            }
            if (present) continue;
            children_[slot] = {hash, child};
            ++childCount_;
        }
    }

    std::vector<Entry, MappedAllocator<Entry>> children_;
    std::size_t childCount_ = 0;
    std::vector<TrieNode<>*, MappedAllocator<TrieNode<>*>> parents_;
    std::size_t parentCount_ = 0;
};

}  // namespace zyn::nlp::detail

namespace zyn::nlp::algorithms::ngrams {

// insertNgram (nlp/core/ngrams.hpp), finding the children through `index`; `created` tells
// whether the n-gram properties are new (zero) or were there before.
TrieNode<>* insertNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram,
                        nlp::detail::ChildIndex& index, bool& created);

}  // namespace zyn::nlp::algorithms::ngrams
