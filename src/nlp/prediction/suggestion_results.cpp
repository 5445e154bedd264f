#include "nlp/prediction/suggestion_results.hpp"

#include <utility>

#include "nlp/prediction/json_number.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

template <class Node>
bool TransientSuggestionResults<Node>::suggestions_sorter(const std::unique_ptr<TransientSuggestionCandidate>& a,
                                                          const std::unique_ptr<TransientSuggestionCandidate>& b) {
    return a->confidence > b->confidence;
}

namespace {

// The order of the kept list: higher confidence first, and among equal confidences the text
// that is smaller byte by byte. Ties are broken by the text, not by the order in which the
// search happened to offer the candidates, so that the list depends only on what was offered:
// the same under any standard library's sort, and whatever order a dictionary's storage keeps
// its nodes in. Texts in the list are distinct, so this is a total order on everything but NaN
// confidences, which never move ahead of anything.
bool ranksBefore(const TransientSuggestionCandidate& a, const TransientSuggestionCandidate& b) {
    if (a.confidence > b.confidence) return true;
    return a.confidence == b.confidence && a.text < b.text;
}

}  // namespace

// Merges by text or appends, re-sorts, trims one entry past the bound and updates
// minConfidence.
//
// The sort is an insertion sort by ranksBefore, which orders as suggestions_sorter does and
// breaks its ties. Between inserts the list is already sorted and only the merged or appended
// entry is out of place, so this costs one pass; it also stays within bounds for any
// confidences, NaN included, where an introsort given a comparator that is not a strict weak
// order may not. The kept list is therefore the best suggestionLimit texts by that order of
// everything offered (each text with its highest confidence), whatever the order of the
// offers.
//
// While the collector is empty after a removal (a suggestionLimit of 0), minConfidence keeps
// its previous value; nothing outside the collector reads it.
template <class Node>
void TransientSuggestionResults<Node>::insert(TransientSuggestionCandidate&& candidate,
                                              const SuggestionRequestFlags& flags) {
    bool merged = false;
    for (auto& kept : candidates) {
        if (kept->text == candidate.text) {
            if (candidate.confidence > kept->confidence) kept->confidence = candidate.confidence;
            kept->isTypedWord = kept->isTypedWord || candidate.isTypedWord;
            merged = true;
            break;
        }
    }
    if (!merged) {
        candidates.push_back(std::make_unique<TransientSuggestionCandidate>(std::move(candidate)));
    }
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        for (std::size_t j = i; j > 0 && ranksBefore(*candidates[j], *candidates[j - 1]); --j) {
            std::swap(candidates[j], candidates[j - 1]);
        }
    }
    if (candidates.size() > flags.suggestionLimit()) candidates.pop_back();
    if (!candidates.empty()) minConfidence = candidates.back()->confidence;
}

template class TransientSuggestionResults<TrieNode<>>;

SuggestionCandidate::SuggestionCandidate(const std::string& text, const std::string& secondaryText, double confidence,
                                         bool isEligibleForAutoCommit, bool isEligibleForUserRemoval)
    : text(text),
      secondaryText(secondaryText),
      confidence(confidence),
      isEligibleForAutoCommit(isEligibleForAutoCommit),
      isEligibleForUserRemoval(isEligibleForUserRemoval) {}

void to_json(nlohmann::json& j, const SuggestionCandidate& candidate) {
    j = nlohmann::json{
        {"text", candidate.text},
        {"secondaryText", candidate.secondaryText},
        {"confidence", candidate.confidence},
        {"isEligibleForAutoCommit", candidate.isEligibleForAutoCommit},
        {"isEligibleForUserRemoval", candidate.isEligibleForUserRemoval},
    };
    if (candidate.isTypedWord) j["isTypedWord"] = true;
}

// Each field is assigned right after its key is read; a failure leaves the earlier ones set.
void from_json(const nlohmann::json& j, SuggestionCandidate& candidate) {
    candidate.text = j.at("text").get<std::string>();
    candidate.secondaryText = j.at("secondaryText").get<std::string>();
    candidate.confidence = detail::jsonNumberToDouble(j.at("confidence"));
    candidate.isEligibleForAutoCommit = j.at("isEligibleForAutoCommit").get<bool>();
    candidate.isEligibleForUserRemoval = j.at("isEligibleForUserRemoval").get<bool>();
    candidate.isTypedWord = j.contains("isTypedWord") && j.at("isTypedWord").get<bool>();
}

namespace algorithms::other {

void writeSuggestionResults(const TransientSuggestionResults<TrieNode<>>& results,
                            std::vector<std::unique_ptr<SuggestionCandidate>>& out, const SuggestionRequestFlags& flags) {
    const bool upper = flags.casingUpper();
    const bool title = flags.casingTitle();
    for (const auto& candidate : results.candidates) {
        std::string text = candidate->text;
        if (upper) {
            str::uppercase(text);
        } else if (title) {
            str::titlecase(text);
        }
        out.push_back(std::make_unique<SuggestionCandidate>(text, std::string(), candidate->confidence,
                                                            candidate->isEligibleForAutoCommit,
                                                            candidate->isEligibleForUserRemoval));
        out.back()->isTypedWord = candidate->isTypedWord;
    }
}

}  // namespace algorithms::other

}  // namespace zyn::nlp
