// Internal to nlp/core: the case-insensitive trie search shared by words::findWordIgnoringCase
// and ngrams::findNgramIgnoringCase.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "nlp/core/trie_node.hpp"

namespace zyn::nlp::algorithms::detail {

// The lower- and upper-case forms of each cluster of a word, computed on first use and then
// kept: a search compares every child at one depth with the same two forms, so the case
// mapping runs once per cluster instead of once per child compared. The word must outlive
// this object.
class CaseForms {
  public:
    explicit CaseForms(std::span<const std::string> word) : word_(word) {}

    std::size_t size() const { return word_.size(); }
    // Makes sure the forms of cluster `index` (< size()) are computed.
    void prepare(std::size_t index);
    const std::string& lower(std::size_t index) const { return lower_[index]; }
    const std::string& upper(std::size_t index) const { return upper_[index]; }

  private:
    std::span<const std::string> word_;
    std::vector<std::string> lower_;
    std::vector<std::string> upper_;
};

// Appends to `output`, in depth-first order of the trie (children in creation order, each
// child entered at most once, the lower-case form tried before the upper-case one), every node
// below `node` reached by a path whose i-th key is a case form of the word's i-th cluster;
// `node` itself for an empty word. Walks with a heap stack, not by recursion.
void findCaseVariants(TrieNode<>* node, CaseForms& forms, std::vector<TrieNode<>*>& output);

}  // namespace zyn::nlp::algorithms::detail
