// Candidates: the bounded collector of one request and the records handed to the caller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nlp/core/trie_node.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"

namespace zyn::nlp {

struct TransientSuggestionCandidate {
    std::string text;
    double confidence = 0;
    bool isEligibleForAutoCommit = false;
    bool isEligibleForUserRemoval = true;
    // The typed word as typed, offered so that it can be kept (the ranking's commit policy).
    bool isTypedWord = false;
};

// The best candidates of one request: sorted by confidence (highest first, equal confidences
// by text, byte-wise smaller first), no two with the same text, at most suggestionLimit of
// them after every insert.
template <class Node>
class TransientSuggestionResults {
  public:
    std::vector<std::unique_ptr<TransientSuggestionCandidate>> candidates;
    // Confidence of the last kept candidate, updated after every insertion.
    double minConfidence = 0;

    // Adds the candidate, or raises the confidence of the kept one with the same text.
    void insert(TransientSuggestionCandidate&& candidate, const SuggestionRequestFlags& flags);
    // True when a's confidence is strictly greater than b's.
    static bool suggestions_sorter(const std::unique_ptr<TransientSuggestionCandidate>& a,
                                   const std::unique_ptr<TransientSuggestionCandidate>& b);
};

extern template class TransientSuggestionResults<TrieNode<>>;

// A suggestion as handed to the caller.
class SuggestionCandidate {
  public:
    std::string text;
    std::string secondaryText;
    double confidence = 0;
    bool isEligibleForAutoCommit = false;
    bool isEligibleForUserRemoval = false;
    // Exactly the typed word, offered so that the strip can keep what was typed (set by the
    // ranking's commit policy, docs/ranking.md). In JSON as "isTypedWord": true only when set,
    // so that a candidate without it reads and writes as before.
    bool isTypedWord = false;

    SuggestionCandidate() = default;
    SuggestionCandidate(const std::string& text, const std::string& secondaryText, double confidence,
                        bool isEligibleForAutoCommit, bool isEligibleForUserRemoval);
};

void to_json(nlohmann::json& j, const SuggestionCandidate& candidate);
void from_json(const nlohmann::json& j, SuggestionCandidate& candidate);

namespace algorithms::other {

// Appends the collected candidates to `out` in the collector's order, with the casing that
// `flags` selects applied to each text.
void writeSuggestionResults(const TransientSuggestionResults<TrieNode<>>& results,
                            std::vector<std::unique_ptr<SuggestionCandidate>>& out, const SuggestionRequestFlags& flags);

}  // namespace algorithms::other

}  // namespace zyn::nlp
