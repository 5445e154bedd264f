/*
 * Stores and finds n-grams as word paths joined by separator nodes in the shared trie. Both
 * insertNgram overloads run one laying loop and differ in how a child is found or made. The
 * lookups follow the same chain, exactly or through case variants, and look at the record of the
 * last word only. Enumeration filters the general entry walk down to records with n-gram
 * properties.
 */
#include "nlp/core/ngrams.hpp"

#include <stdexcept>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/child_index.hpp"
#include "nlp/core/case_forms.hpp"
#include "nlp/core/score_bounds.hpp"

namespace zyn::nlp::algorithms::ngrams {

namespace {

// insertNgram with the children found by `findOrCreate(parent, key)`.
template <class FindOrCreate>
TrieNode<>* layNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram,
                     FindOrCreate&& findOrCreate, bool& created) {
    if (ngram.empty()) return nullptr;
    TrieNode<>* current = node;
    // The loop ends only through the return at the last word, which is why an empty n-gram is
    // turned away first. With two words, i = 0 lays the first word, its record and a separator; i
    // = 1 lays the second and returns, so no separator trails the last word.
    for (std::size_t i = 0;; ++i) {
        for (const std::string& cluster : ngram[i]) current = findOrCreate(current, cluster);
        EntryProperties& record = current->properties[id];  // an empty record when new
        raiseScoreBound(current, id, 0);  // every record counts in the bounds
        if (i + 1 == ngram.size()) {
            // Must be read before the next call, which creates the properties and would make this
            // false every time.
            created = !record.ngram;
            record.ngramPropertiesOrCreate();
            return current;
        }
        static const std::string separator(ngramSeparator);
        current = findOrCreate(current, separator);
    }
}

}  // namespace

TrieNode<>* insertNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram) {
    bool created = false;
    return layNgram(
        node, id, ngram, [](TrieNode<>* parent, const std::string& key) { return parent->findOrCreate(key); }, created);
}

TrieNode<>* insertNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram,
                        nlp::detail::ChildIndex& index, bool& created) {
    // An empty n-gram returns before layNgram sets the flag, so it is cleared here.
    created = false;
    return layNgram(
        node, id, ngram, [&index](TrieNode<>* parent, const std::string& key) { return index.findOrCreate(parent, key); },
        created);
}

TrieNode<>* findNgramOrNull(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram) {
    if (ngram.empty()) return nullptr;
    TrieNode<>* current = node;
    for (std::size_t i = 0;; ++i) {
        current = current->findOrNull(ngram[i]);
        if (current == nullptr) return nullptr;
        if (i + 1 == ngram.size()) {
            // A negative id skips the record check: the node is returned even if it holds no
            // record and merely lies on a longer path.
            if (id < 0 || current->properties.contains(id)) return current;
            return nullptr;
        }
        current = current->findChild(ngramSeparator);
        if (current == nullptr) return nullptr;
    }
}

TrieNode<>* findNgram(TrieNode<>* node, signed char id, std::span<const std::vector<std::string>> ngram) {
    if (TrieNode<>* found = findNgramOrNull(node, id, ngram)) return found;
    throw std::out_of_range("No such ngram exists");
}

std::vector<TrieNode<>*> findNgramIgnoringCase(TrieNode<>* node, signed char id,
                                               std::span<const std::vector<std::string>> ngram) {
    std::vector<TrieNode<>*> result;
    if (ngram.empty()) return result;
    // The nodes from which the current word is searched: first the start node, then the separators
    // below every match of the previous word. Two matches of word one that both have a separator
    // give two starting points for word two.
    std::vector<TrieNode<>*> candidates{node};
    std::vector<TrieNode<>*> nextCandidates;
    std::vector<TrieNode<>*> found;
    for (std::size_t i = 0; i < ngram.size() && !candidates.empty(); ++i) {
        const bool last = i + 1 == ngram.size();
        // One set of case forms per word, shared by every candidate searched for it.
        detail::CaseForms forms(ngram[i]);
        nextCandidates.clear();
        for (TrieNode<>* candidate : candidates) {
            found.clear();
            detail::findCaseVariants(candidate, forms, found);
            for (TrieNode<>* match : found) {
                if (last) {
                    if (id < 0 || match->properties.contains(id)) result.push_back(match);
                } else if (TrieNode<>* separator = match->findChild(ngramSeparator)) {
                    nextCandidates.push_back(separator);
                }
            }
        }
        // After the last word the swapped-in list is empty, as matches went to the result instead.
        candidates.swap(nextCandidates);
    }
    return result;
}

void forEachNgram(TrieNode<>* node, signed char id, int lowest, int highest,
                  const std::function<void(std::span<const std::vector<std::string>>, EntryType, TrieNode<>*,
                                           NgramEntryProperties*)>& action) {
    std::vector<std::vector<std::string>> ngramBuffer;
    ranges::forEachEntryInternal(
        node, id, lowest, highest, 1, ngramBuffer,
        [&](std::span<const std::vector<std::string>> words, int level, TrieNode<>* entry, EntryProperties* record) {
            // Plain words, shortcuts and inner words of longer n-grams have records too, but no
            // n-gram properties of their own.
            if (!record->ngram) return;
            // Levels 1 and 2 both give type 2, level 3 gives 3, so type 1 stays reserved for
            // words.
            action(words, EntryType(level >= 3 ? level : 2), entry, record->ngram.get());
        });
}

}  // namespace zyn::nlp::algorithms::ngrams
