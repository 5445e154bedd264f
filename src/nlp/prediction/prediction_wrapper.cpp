#include "nlp/prediction/prediction_wrapper.hpp"

#include <algorithm>

#include "nlp/core/ngrams.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/learning/word_trust.hpp"
#include "nlp/prediction/fuzzy_search.hpp"
#include "nlp/prediction/merged_search.hpp"
#include "nlp/storage/storage_view.hpp"
#include "nlp/ranking/noisy_channel_ranker.hpp"

namespace zyn::nlp {

LatinPredictionWrapper::LatinPredictionWrapper(const LatinNlpSessionConfig& config, const LatinNlpSessionState& state)
    : config(&config), state(&state) {}

void LatinPredictionWrapper::predictWord(std::span<const UniString> words, const SuggestionRequestFlags& flags,
                                         LatinFuzzySearchType searchType,
                                         TransientSuggestionResults<TrieNode<>>& results) {
    if (words.empty()) return;
    RecursiveFuzzySearchParams params;
    params.flags = flags;
    params.searchType = searchType;
    // Prediction consults the user dictionary (slot 0) and the first base dictionary (slot 1)
    // only, each when its slot exists and holds a dictionary.
    for (std::size_t slot = 0; slot < 2 && slot < state->dictionaries.size(); ++slot) {
        if (state->dictionaries[slot] != nullptr) params.dictionaries.push_back(state->dictionaries[slot].get());
    }
    params.root = state->root.get();
    params.weights = &config->predictionWeights.lookup;
    params.proximityChecker = &config->keyProximityChecker;
    params.results = &results;
    params.hideHiddenNextWords = config->hideHiddenNextWords;
    params.images = storage::imagesOf(state->dictionaries);
    const auto& ranking = config->predictionWeights.ranking;
    if (ranking && ranking->enabled) {
        // The learned words that the evidence does not trust yet (learning key "evidence").
        const std::optional<learning::WordTrust> trust =
            learning::wordTrustOf(config->learning, state->root.get(), state->dictionaries);
        params.trust = trust ? &*trust : nullptr;
        ranking::rankPredictions(words, params, *ranking);
        return;
    }
    predictWordInternal(words, params);
}

namespace {

// predictWordInternal for a request that consults a base dictionary's image: the same word
// search, shortcuts and n-gram searches over the trie and the image side by side.
void predictWithImage(std::span<const UniString> words, const RecursiveFuzzySearchParams& params,
                      const storage::View& view) {
    const UniString& typed = words.back();
    const std::size_t highestOrder = std::max<std::size_t>(1, std::min<std::size_t>(params.flags.ngramLimit(), words.size()));
    RecursiveFuzzySearchState state(params, EntryType::word(), typed);
    const storage::Position root = storage::rootPosition(params.root, view);
    if (!typed.empty()) {
        detail::fuzzySearchWordsMerged(view, root, params, state);
        // Shortcuts of exactly the typed word (case-sensitive), in the listed dictionaries' order.
        const storage::Position node = storage::follow(view, root, typed);
        for (const LatinDictionary* dictionary : params.dictionaries) {
            const std::string* expansion = nullptr;
            if (storage::isImageDictionary(view, dictionary)) {
                if (node.inImage()) expansion = view.image->shortcutExpansion(node.image);
            } else if (node.node != nullptr) {
                auto entry = node.node->properties.find(dictionary->id);
                if (entry != node.node->properties.end() && entry->second.shortcut != nullptr) {
                    expansion = &entry->second.shortcut->expansion;
                }
            }
            if (expansion == nullptr) continue;
            TransientSuggestionCandidate candidate;
            candidate.text = *expansion;
            candidate.confidence = 1.0;
            candidate.isEligibleForAutoCommit = false;
            candidate.isEligibleForUserRemoval = true;
            params.results->insert(std::move(candidate), params.flags);
        }
    }
    if (params.dictionaries.empty()) return;
    std::vector<storage::ContextStart> starts;
    for (std::size_t order = 2; order <= highestOrder; ++order) {
        const auto context = words.subspan(words.size() - order, order - 1);
        starts.clear();
        storage::findContexts(params.root, view, context, starts);
        for (const storage::ContextStart& start : starts) {
            state.entryType = EntryType::ngram(static_cast<int32_t>(order));
            const storage::View continuations = start.viewFor(view);
            detail::fuzzySearchNgramsMerged(continuations, view, start.startFor(continuations), params, state);
        }
    }
}

}  // namespace

void predictWordInternal(std::span<const UniString> words, const RecursiveFuzzySearchParams& params) {
    if (words.empty()) return;
    const storage::View view = storage::viewOf(params.dictionaries);
    if (view.image != nullptr) {
        predictWithImage(words, params, view);
        return;
    }
    const UniString& typed = words.back();
    const std::size_t highestOrder = std::max<std::size_t>(1, std::min<std::size_t>(params.flags.ngramLimit(), words.size()));

    // One distance state serves every search of the request: its typed word, case forms and
    // per-key tables do not depend on the entry type or the start node, and every walk
    // computes the rows of its own path before reading them.
    RecursiveFuzzySearchState state(params, EntryType::word(), typed);
    if (!typed.empty()) {
        fuzzySearchRecursive<WordEntryProperties>(params.root, params, state, 0);
        // Shortcuts of exactly the typed word (case-sensitive).
        TrieNode<>* node = params.root->findOrNull(typed);
        if (node != nullptr) {
            for (const LatinDictionary* dictionary : params.dictionaries) {
                auto entry = node->properties.find(dictionary->id);
                if (entry == node->properties.end() || entry->second.shortcut == nullptr) continue;
                TransientSuggestionCandidate candidate;
                candidate.text = entry->second.shortcut->expansion;
                candidate.confidence = 1.0;
                candidate.isEligibleForAutoCommit = false;
                candidate.isEligibleForUserRemoval = true;
                params.results->insert(std::move(candidate), params.flags);
            }
        }
    }

    if (params.dictionaries.empty()) return;
    const LatinDictionary* first = params.dictionaries.front();
    for (std::size_t order = 2; order <= highestOrder; ++order) {
        // The order - 1 words right before the typed word.
        const auto context = words.subspan(words.size() - order, order - 1);
        // The context is looked up under any dictionary (a negative id), not only under the
        // first one's: with the first dictionary's id alone, the n-grams of a base dictionary
        // would only be proposed after words the user dictionary happens to hold, so a new
        // user (an empty user dictionary) would get no next-word predictions at all. Only the
        // listed dictionaries' entries are scored below the context, so a context node that
        // none of them holds contributes nothing.
        const std::vector<TrieNode<>*> contextNodes =
            algorithms::ngrams::findNgramIgnoringCase(first->root.get(), -1, context);
        for (TrieNode<>* contextNode : contextNodes) {
            TrieNode<>* separator = contextNode->findChild(ngramSeparator);
            if (separator == nullptr) continue;
            state.entryType = EntryType::ngram(static_cast<int32_t>(order));
            fuzzySearchRecursive<NgramEntryProperties>(separator, params, state, 0);
        }
    }
}

}  // namespace zyn::nlp
