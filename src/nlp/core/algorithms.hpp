// Read-only walks and lookups over one dictionary's words and shortcuts in the shared trie,
// and the general entry walk under the n-gram enumeration and the frequency statistics.
//
// Every function works relative to a starting node (as a rule the root) and a dictionary id:
// only the node's record for that id counts, except where noted. Spans handed to callbacks
// point into buffers owned by the call and are valid only during the callback. Exceptions
// thrown by a callback propagate out of the walk; the walk itself changes nothing.
// None of the walks recurses once per trie level.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/entry_properties.hpp"
#include "nlp/core/trie_node.hpp"

namespace zyn::nlp::algorithms {

namespace words {

// Every word of dictionary `id` below `node`, in pre-order (a word before the longer words it
// is a prefix of), siblings in creation order; nothing below an n-gram separator.
void forEachWord(TrieNode<>* node, signed char id,
                 const std::function<void(std::span<const std::string>, TrieNode<>*, WordEntryProperties*)>& action);

// Every node below `node` reached by a path whose i-th key is the lower- or upper-case form
// of the word's i-th cluster (str::lowercase / str::uppercase; the cluster itself and its
// title-case form are not compared), in depth-first order, children in creation order. Nodes
// are returned whether or not they hold a record; the id takes no part in the matching. An
// empty word gives `node` itself.
std::vector<TrieNode<>*> findWordIgnoringCase(TrieNode<>* node, signed char id, std::span<const std::string> word);
// The same search from cluster `index` on, appending to `output` (`node` itself when `index`
// has reached the word's length).
void findWordIgnoringCase(TrieNode<>* node, signed char id, std::span<const std::string> word, std::size_t index,
                          std::vector<TrieNode<>*>& output);

}  // namespace words

namespace shortcuts {

// Every shortcut of dictionary `id` below `node`, in the order of forEachWord.
void forEachShortcut(TrieNode<>* node, signed char id,
                     const std::function<void(std::span<const std::string>, TrieNode<>*, ShortcutEntryProperties*)>& action);

}  // namespace shortcuts

namespace ranges {

// Entries of dictionary `id` by n-gram level: level 1 the nodes on word paths holding a record,
// level n the node ending the n-th word of an entry. Levels from `lowest` to `highest` are
// reported (every level when either is negative, none when either is 0). The continuations of
// an entry reported at level `highest` are not visited, also when `lowest` is negative; with
// `lowest` > `highest` nothing is reported but the walk goes to the full depth. Each entry is
// reported before its continuations, which come before the children of its node.
// `ngramBuffer` holds one word per level (element n - 1 for level n); `level` is the level of
// the words spelled below `node` (1 from the root) and must be at least 1, else nothing is
// reported.
void forEachEntryInternal(TrieNode<>* node, signed char id, int lowest, int highest, int level,
                          std::vector<std::vector<std::string>>& ngramBuffer,
                          const std::function<void(std::span<const std::vector<std::string>>, int, TrieNode<>*,
                                                   EntryProperties*)>& action);

}  // namespace ranges

namespace other {

// The word that ends at `node`: its keys up to the root or to the nearest control key (so the
// last word of an n-gram). Empty for the root and for null.
std::vector<std::string> wordAt(const TrieNode<>* node);

}  // namespace other

}  // namespace zyn::nlp::algorithms
