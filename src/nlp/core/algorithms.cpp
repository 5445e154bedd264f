#include "nlp/core/algorithms.hpp"

#include <algorithm>

#include "nlp/core/case_forms.hpp"
#include "str/str.hpp"

namespace zyn::nlp::algorithms {

namespace {

// The one-element exclusion list that keeps word walks out of n-gram continuations.
std::span<const std::string> separatorOnly() {
    static const std::string separator(ngramSeparator);
    return std::span<const std::string>(&separator, 1);
}

}  // namespace

namespace words {

void forEachWord(TrieNode<>* node, signed char id,
                 const std::function<void(std::span<const std::string>, TrieNode<>*, WordEntryProperties*)>& action) {
    std::vector<std::string> buffer;
    node->forEach(buffer, 0, separatorOnly(), [&](std::span<const std::string> word, TrieNode<>* visited) {
        auto record = visited->properties.find(id);
        if (record == visited->properties.end() || !record->second.word) return;
        action(word, visited, record->second.word.get());
    });
}

std::vector<TrieNode<>*> findWordIgnoringCase(TrieNode<>* node, signed char id, std::span<const std::string> word) {
    std::vector<TrieNode<>*> output;
    findWordIgnoringCase(node, id, word, 0, output);
    return output;
}

void findWordIgnoringCase(TrieNode<>* node, signed char /*id*/, std::span<const std::string> word, std::size_t index,
                          std::vector<TrieNode<>*>& output) {
    if (index >= word.size()) {
        output.push_back(node);
        return;
    }
    detail::CaseForms forms(word.subspan(index));
    detail::findCaseVariants(node, forms, output);
}

}  // namespace words

namespace shortcuts {

void forEachShortcut(TrieNode<>* node, signed char id,
                     const std::function<void(std::span<const std::string>, TrieNode<>*, ShortcutEntryProperties*)>& action) {
    std::vector<std::string> buffer;
    node->forEach(buffer, 0, separatorOnly(), [&](std::span<const std::string> word, TrieNode<>* visited) {
        auto record = visited->properties.find(id);
        if (record == visited->properties.end() || !record->second.shortcut) return;
        action(word, visited, record->second.shortcut.get());
    });
}

}  // namespace shortcuts

namespace ranges {

// The walk that a recursive form would do with TrieNode::forEach per level and a nested call
// per separator child, flattened onto one heap stack so that neither long words nor long
// n-gram chains deepen the call stack. For a reported node the frame of its separator subtree
// (level n + 1) is pushed above the frame of its own children (level n), so the continuations
// come right after their entry and before the node's children: the same order as the nested
// walk. Each level keeps its own cluster buffer, reused for the whole walk.
void forEachEntryInternal(TrieNode<>* node, signed char id, int lowest, int highest, int level,
                          std::vector<std::vector<std::string>>& ngramBuffer,
                          const std::function<void(std::span<const std::vector<std::string>>, int, TrieNode<>*,
                                                   EntryProperties*)>& action) {
    if (lowest == 0 || highest == 0) return;
    // Level n is element n of the n-gram buffer counting from 1; a current level below 1 has
    // no element to store its word in, so such a walk reports nothing.
    if (level < 1) return;
    const bool everyLevel = lowest < 0 || highest < 0;

    struct Frame {
        TrieNode<>* node;
        std::size_t next;   // index of the next child to visit
        int level;          // n-gram level of the word being spelled below `node`
        std::size_t depth;  // clusters of that word above `node`'s children
    };
    std::vector<Frame> stack;
    // clusterBuffers[k] spells the current word of level `level` + k.
    std::vector<std::vector<std::string>> clusterBuffers(1);
    stack.push_back({node, 0, level, 0});

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        const int n = frame.level;
        const std::size_t depth = frame.depth;
        // `frame` may dangle once the stack grows below; only copies are used from here on.

        std::vector<std::string>& clusters = clusterBuffers[static_cast<std::size_t>(n - level)];
        clusters.resize(depth + 1);
        if (child->key == ngramSeparator) continue;
        clusters[depth] = child->key;

        bool visitContinuations = false;
        if (!child->properties.empty()) {
            auto record = child->properties.find(id);
            if (record != child->properties.end()) {
                // Level n is stored as element n counting from 1 (the caller's level may
                // start above 1; elements below it are left as the caller gave them).
                ngramBuffer.resize(static_cast<std::size_t>(n));
                ngramBuffer[static_cast<std::size_t>(n) - 1] = clusters;
                visitContinuations = true;
                if (everyLevel || (lowest <= n && n <= highest)) {
                    action(std::span<const std::vector<std::string>>(ngramBuffer.data(), static_cast<std::size_t>(n)),
                           n, child, &record->second);
                    if (n == highest) visitContinuations = false;
                }
            }
        }

        stack.push_back({child, 0, n, depth + 1});
        if (visitContinuations) {
            if (TrieNode<>* separator = child->findChild(ngramSeparator)) {
                const auto next = static_cast<std::size_t>(n + 1 - level);
                if (clusterBuffers.size() <= next) clusterBuffers.resize(next + 1);
                stack.push_back({separator, 0, n + 1, 0});
            }
        }
    }
}

}  // namespace ranges

namespace other {

std::vector<std::string> wordAt(const TrieNode<>* node) {
    std::vector<std::string> result;
    while (node != nullptr && node->parent != nullptr) {
        if (isControlKey(node->key)) break;
        result.push_back(node->key);
        node = node->parent;
    }
    // Collected from the end backwards; one reversal instead of an insertion at the front
    // per cluster keeps long words linear.
    std::reverse(result.begin(), result.end());
    return result;
}

}  // namespace other

}  // namespace zyn::nlp::algorithms
