// The prediction step of spell and suggestion requests: word search, shortcuts and one n-gram
// search per usable order, all into one collector.
#pragma once

#include <span>

#include "nlp/core/trie_node.hpp"
#include "nlp/latin/session_config.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"
#include "nlp/prediction/fuzzy_search_state.hpp"
#include "nlp/prediction/lookup_weights.hpp"
#include "nlp/prediction/suggestion_results.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

// Borrows the session's configuration and state for one request; must not outlive it.
class LatinPredictionWrapper {
  public:
    const LatinNlpSessionConfig* config;
    const LatinNlpSessionState* state;

    LatinPredictionWrapper(const LatinNlpSessionConfig& config, const LatinNlpSessionState& state);

    // `words`: the context words followed by the typed word (last), each as grapheme clusters.
    // Consults the dictionaries of slots 0 and 1 only.
    void predictWord(std::span<const UniString> words, const SuggestionRequestFlags& flags,
                     LatinFuzzySearchType searchType, TransientSuggestionResults<TrieNode<>>& results);
};

void predictWordInternal(std::span<const UniString> words, const RecursiveFuzzySearchParams& params);

}  // namespace zyn::nlp
