#include "nlp/core/score_bounds.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "nlp/core/entry_properties.hpp"

namespace zyn::nlp {
namespace {

// The largest word or n-gram score of the node's own records, per bound.
std::array<uint32_t, 2> ownBounds(const TrieNode<>& node) {
    std::array<uint32_t, 2> bounds{};
    for (const auto& [id, record] : node.properties) {
        uint32_t& bound = bounds[scoreBoundSlot(id)];
        if (record.word) bound = std::max(bound, clampedScoreBound(record.word->absoluteScore));
        if (record.ngram) bound = std::max(bound, clampedScoreBound(record.ngram->absoluteScore));
    }
    return bounds;
}

}  // namespace

void raiseScoreBound(TrieNode<>* node, signed char id, int64_t score) {
    const std::size_t slot = scoreBoundSlot(id);
    const uint32_t bound = clampedScoreBound(score);
    while (node != nullptr && node->scoreBounds[slot] < bound) {
        node->scoreBounds[slot] = bound;
        // The parent of a control-key child does not cover that child's subtree.
        if (isControlKey(node->key)) break;
        node = node->parent;
    }
}

void recalculateScoreBounds(TrieNode<>* root) {
    if (root == nullptr) return;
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
        if (!stack.empty() && !isControlKey(node->key)) {
            std::array<uint32_t, 2>& parent = stack.back().node->scoreBounds;
            for (std::size_t slot = 0; slot < parent.size(); ++slot) {
                parent[slot] = std::max(parent[slot], node->scoreBounds[slot]);
            }
        }
    }
}

}  // namespace zyn::nlp
