// The trie that holds every dictionary of a session.
//
// Each node's key is one grapheme cluster, so the path of keys from the root spells a word; an
// n-gram continues through a child keyed ngramSeparator into its next word. A node keeps one
// EntryProperties record per dictionary id that has an entry ending at it.
//
// Ownership: a node owns its children (in creation order); `parent` is a plain back pointer.
// Nodes are never removed or reordered, so a node lives as long as the whole trie, whose root
// is held by a std::shared_ptr shared by the session and its dictionaries.
//
// Depth is set by the input (a pasted token of 100,000 characters is one word), so neither the
// walk nor the destructor recurses once per level: both keep an explicit stack on the heap.
//
// Thread safety: readers may walk concurrently while nobody inserts; inserting must be
// serialised with every other use of the trie by the caller.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "nlp/core/entry_properties.hpp"

namespace zyn::nlp {
template <class K, class V, class I>
class TrieNode;
}  // namespace zyn::nlp

// The children arrays of trie nodes are kept in the trie storage as the nodes are (see
// detail::allocateTrieStorage): most nodes have one child, whose 8-byte array costs 32 bytes
// on the general heap. A specialisation of the standard allocator for the array's element
// type; the array's type stays std::vector<std::unique_ptr<TrieNode>>.
template <class K, class V, class I>
class std::allocator<std::unique_ptr<zyn::nlp::TrieNode<K, V, I>>> {
  public:
    using value_type = std::unique_ptr<zyn::nlp::TrieNode<K, V, I>>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    constexpr allocator() noexcept = default;
    constexpr allocator(const allocator&) noexcept = default;
    template <class U>
    constexpr allocator(const allocator<U>&) noexcept {}
    constexpr allocator& operator=(const allocator&) noexcept = default;

    [[nodiscard]] value_type* allocate(std::size_t n) {
        if (n > std::size_t(-1) / 2 / sizeof(value_type)) throw std::bad_array_new_length();
        return static_cast<value_type*>(zyn::nlp::detail::allocateTrieStorage(n * sizeof(value_type)));
    }
    void deallocate(value_type* storage, std::size_t n) noexcept {
        zyn::nlp::detail::releaseTrieStorage(storage, n * sizeof(value_type));
    }

    friend constexpr bool operator==(const allocator&, const allocator&) noexcept { return true; }
};

namespace zyn::nlp {

namespace detail {
// Book-keeping of nlp/core/score_bounds.hpp: a new root's (empty) trie has exact score
// bounds; a destroyed root's entry is dropped.
void noteTrieRootCreated(const void* root) noexcept;
void noteTrieRootDestroyed(const void* root) noexcept;
}  // namespace detail

template <class K = std::string, class V = EntryProperties, class I = signed char>
class TrieNode {
  public:
    K key;
    std::map<I, V> properties;
    std::vector<std::unique_ptr<TrieNode>> children;
    TrieNode* parent = nullptr;
    // Upper bounds of the scores held at and below this node, kept by nlp/core/score_bounds.hpp
    // (which says what they cover); zero in a new node.
    std::array<uint32_t, 2> scoreBounds{};

    TrieNode() { detail::noteTrieRootCreated(this); }
    TrieNode(K key, TrieNode* parent) : key(std::move(key)), parent(parent) {}
    TrieNode(const TrieNode&) = delete;
    TrieNode& operator=(const TrieNode&) = delete;

    // Nodes made with new live in the trie storage (see detail::allocateTrieStorage).
    static void* operator new(std::size_t size) { return detail::allocateTrieStorage(size); }
    static void operator delete(void* storage, std::size_t size) noexcept { detail::releaseTrieStorage(storage, size); }

    // Destroys the children, each subtree completely and the last child first, then the
    // properties, then the key. Iterative: subtrees are dismantled through a heap stack.
    ~TrieNode() {
        if (parent == nullptr) detail::noteTrieRootDestroyed(this);
        if (children.empty()) return;
        std::vector<std::unique_ptr<TrieNode>> stack;
        for (auto& child : children) stack.push_back(std::move(child));
        children.clear();
        while (!stack.empty()) {
            TrieNode* top = stack.back().get();
            if (top->children.empty()) {
                stack.pop_back();  // a leaf now: its destructor does not recurse
                continue;
            }
            for (auto& child : top->children) stack.push_back(std::move(child));
            top->children.clear();
        }
    }

    // The child with this key, appended as a new empty child when there is none.
    TrieNode* findOrCreate(const K& childKey) {
        if (TrieNode* child = findChild(childKey)) return child;
        children.push_back(std::make_unique<TrieNode>(childKey, this));
        return children.back().get();
    }

    // The child with this key; throws std::out_of_range "No such key" when there is none.
    TrieNode* find(const K& childKey) const {
        if (TrieNode* child = findChild(childKey)) return child;
        throw std::out_of_range("No such key");
    }

    // Follows the clusters of `word` from this node: the node reached, this node for an empty
    // word, null as soon as a cluster has no child.
    TrieNode* findOrNull(std::span<const K> word) {
        TrieNode* node = this;
        for (const K& cluster : word) {
            node = node->findChild(cluster);
            if (node == nullptr) return nullptr;
        }
        return node;
    }

    // The child with this key or null: a scan of the children in creation order comparing keys
    // byte-wise.
    TrieNode* findChild(const K& childKey) const { return findChildLike(childKey); }

    // The same three lookups for a key of another type that compares with K, such as a
    // std::string_view for std::string keys (the reserved keys are views), without making a K
    // first; findOrCreate makes one only for a new child.
    template <class Q>
        requires(!std::is_same_v<std::remove_cvref_t<Q>, K> && std::equality_comparable_with<const K&, const Q&> &&
                 std::constructible_from<K, const Q&>)
    TrieNode* findChild(const Q& childKey) const {
        return findChildLike(childKey);
    }
    template <class Q>
        requires(!std::is_same_v<std::remove_cvref_t<Q>, K> && std::equality_comparable_with<const K&, const Q&> &&
                 std::constructible_from<K, const Q&>)
    TrieNode* find(const Q& childKey) const {
        if (TrieNode* child = findChildLike(childKey)) return child;
        throw std::out_of_range("No such key");
    }
    template <class Q>
        requires(!std::is_same_v<std::remove_cvref_t<Q>, K> && std::equality_comparable_with<const K&, const Q&> &&
                 std::constructible_from<K, const Q&>)
    TrieNode* findOrCreate(const Q& childKey) {
        if (TrieNode* child = findChildLike(childKey)) return child;
        children.push_back(std::make_unique<TrieNode>(K(childKey), this));
        return children.back().get();
    }

    // Depth-first, pre-order walk below this node, siblings in creation order. `buffer` holds
    // the keys from this node to the visited child at positions depth.., resized to the
    // child's depth + 1 before each child. A child whose key is in `excluded` is skipped with
    // its whole subtree. `action` is called for every node with a non-empty properties map,
    // with the whole buffer; the span is valid only during the call. This node itself is never
    // reported.
    void forEach(std::vector<K>& buffer, std::size_t depth, std::span<const K> excluded,
                 const std::function<void(std::span<const K>, TrieNode*)>& action) const {
        struct Frame {
            const TrieNode* node;
            std::size_t next;
        };
        std::vector<Frame> stack;
        stack.push_back({this, 0});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.node->children.size()) {
                stack.pop_back();
                continue;
            }
            TrieNode* child = frame.node->children[frame.next++].get();
            const std::size_t childDepth = depth + stack.size() - 1;
            buffer.resize(childDepth + 1);
            bool skip = false;
            for (const K& excludedKey : excluded) {
                if (child->key == excludedKey) {
                    skip = true;
                    break;
                }
            }
            if (skip) continue;
            buffer[childDepth] = child->key;
            if (!child->properties.empty()) {
                action(std::span<const K>(buffer.data(), childDepth + 1), child);
            }
            stack.push_back({child, 0});
        }
    }

  private:
    template <class Q>
    TrieNode* findChildLike(const Q& childKey) const {
        for (const auto& child : children) {
            if (child->key == childKey) return child.get();
        }
        return nullptr;
    }
};

}  // namespace zyn::nlp
