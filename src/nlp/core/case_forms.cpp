#include "nlp/core/case_forms.hpp"

#include "str/str.hpp"

namespace zyn::nlp::algorithms::detail {

void CaseForms::prepare(std::size_t index) {
    // Depths are reached in increasing order, so the computed forms are always a prefix.
    while (lower_.size() <= index) {
        const std::string& cluster = word_[lower_.size()];
        std::string lower = cluster;
        str::lowercase(lower);
        std::string upper = cluster;
        str::uppercase(upper);
        lower_.push_back(std::move(lower));
        upper_.push_back(std::move(upper));
    }
}

void findCaseVariants(TrieNode<>* node, CaseForms& forms, std::vector<TrieNode<>*>& output) {
    if (forms.size() == 0) {
        output.push_back(node);
        return;
    }
    struct Frame {
        TrieNode<>* node;
        std::size_t next;  // index of the next child to compare
    };
    // The frame at stack position i compares children with cluster i.
    std::vector<Frame> stack;
    stack.push_back({node, 0});
    forms.prepare(0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const std::size_t index = stack.size() - 1;
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        TrieNode<>* child = frame.node->children[frame.next++].get();
        if (child->key != forms.lower(index) && child->key != forms.upper(index)) continue;
        if (index + 1 == forms.size()) {
            output.push_back(child);
            continue;
        }
        forms.prepare(index + 1);
        stack.push_back({child, 0});
    }
}

}  // namespace zyn::nlp::algorithms::detail
