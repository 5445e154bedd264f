#include "nlp/latin/latin_nlp_session.hpp"

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"

namespace zyn::nlp {

namespace {

// Removes the record of dictionary `id` from every node of the trie below and at `root`. The
// nodes stay (nodes are never removed); only the records go. Iterative: the trie may be as deep
// as its longest word.
void eraseRecords(TrieNode<>* root, signed char id) {
    std::vector<TrieNode<>*> stack{root};
    while (!stack.empty()) {
        TrieNode<>* node = stack.back();
        stack.pop_back();
        node->properties.erase(id);
        for (const auto& child : node->children) stack.push_back(child.get());
    }
}

// Moves the records of dictionary `id` from the trie at `from` into the trie at `to`, creating
// the paths they need. The children of a node are visited in their creation order, so nodes
// new to `to` are created in the same sibling order as loading the file into `to` directly
// would have created them. Iterative, like eraseRecords.
void moveRecords(TrieNode<>* from, TrieNode<>* to, signed char id) {
    struct Pair {
        TrieNode<>* from;
        TrieNode<>* to;
    };
    std::vector<Pair> stack{{from, to}};
    while (!stack.empty()) {
        const Pair pair = stack.back();
        stack.pop_back();
        if (auto it = pair.from->properties.find(id); it != pair.from->properties.end()) {
            EntryProperties& record = pair.to->properties[id];
            record = std::move(it->second);
            pair.from->properties.erase(it);
            if (record.word) raiseScoreBound(pair.to, id, record.word->absoluteScore);
            if (record.ngram) raiseScoreBound(pair.to, id, record.ngram->absoluteScore);
        }
        for (const auto& child : pair.from->children) {
            stack.push_back({child.get(), pair.to->findOrCreate(child->key)});
        }
    }
}

// Adds the word positions before the typed word to `context`: for an ngramLimit n of 2 or
// more, n - 1 entries, oldest first, each the clusters of a previous word or, for a position
// before the first previous word, the one-cluster word ngramStartToken.
void addPreviousWords(const std::vector<std::string>& previousWords, int ngramLimit, std::vector<UniString>& context) {
    if (ngramLimit < 2) return;
    const long long count = static_cast<long long>(previousWords.size());
    for (int i = 0; i <= ngramLimit - 2; ++i) {
        const long long k = count - (ngramLimit - 1) + i;
        UniString& entry = context.emplace_back();
        if (k < 0) {
            entry.push_back(ngramStartToken);
        } else {
            str::toUniString(previousWords[static_cast<std::size_t>(k)], entry, "");
        }
    }
}

}  // namespace

void LatinNlpSession::loadConfigFromFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::in);
    if (!stream.is_open()) {
        throw std::runtime_error("Cannot open config file at '" + path.native() + "'!");
    }
    // Strict: no comments, nothing but whitespace after the document.
    const nlohmann::json document = nlohmann::json::parse(stream, nullptr, true, false);
    stream.close();

    from_json(document, config);

    loadDictionary(config.userDictionary, static_cast<signed char>(0));
    for (const std::string& basePath : config.baseDictionaries) {
        loadDictionary(basePath, static_cast<signed char>(-1));
    }

    UErrorCode status = U_ZERO_ERROR;
    breakIteratorCache.init(config.primaryLocale, status);
}

void LatinNlpSession::loadDictionary(const std::filesystem::path& path, signed char id) {
    loadDictionaryIntoSlot(path, id < 0 ? -1 : static_cast<int>(id));
}

void LatinNlpSession::throwIdOutOfRange(const std::filesystem::path& path, unsigned long long id) {
    throw std::runtime_error(fmt::format("Cannot load dictionary '{}': id {} is out of range (0 to {})", path.native(),
                                         id, maxDictionaryId));
}

// A new slot (empty or beyond the end) is loaded straight into the shared trie; should the load
// fail part-way, the records it inserted are erased again, which leaves the trie as it was,
// since nothing else holds records under an id whose slot is empty.
//
// A filled slot is replaced through a staging trie of the new dictionary's own: the file is read
// there first, and only when that has succeeded are the old occupant's records erased from the
// shared trie and the new records moved in. The old and the new dictionary have the same id, so
// loading straight into the shared trie could not tell their records apart once the load failed
// part-way; staging keeps the old occupant and all of its entries intact on any load failure, at
// the cost of one extra walk when a dictionary is replaced.
void LatinNlpSession::loadDictionaryIntoSlot(const std::filesystem::path& path, int slot) {
    if (isDictionaryAlreadyLoaded(path)) return;

    if (slot < 0) {
        if (state.dictionaries.size() > static_cast<std::size_t>(maxDictionaryId)) {
            throw std::runtime_error(fmt::format("Cannot load dictionary '{}': all {} dictionary slots are in use",
                                                 path.native(), maxDictionaryId + 1));
        }
        slot = static_cast<int>(state.dictionaries.size());
    }
    const auto index = static_cast<std::size_t>(slot);
    const auto id = static_cast<signed char>(slot);
    const bool replacing = index < state.dictionaries.size() && state.dictionaries[index] != nullptr;

    std::unique_ptr<LatinDictionary> dictionary;
    if (replacing) {
        dictionary = std::make_unique<LatinDictionary>(id);
        dictionary->loadFromDisk(path);
        eraseRecords(state.root.get(), id);
        moveRecords(dictionary->root.get(), state.root.get(), id);
        dictionary->root = state.root;
    } else {
        dictionary = std::make_unique<LatinDictionary>(id, state.root);
        try {
            dictionary->loadFromDisk(path);
        } catch (...) {
            // Nothing was inserted when the file could not even be opened.
            if (!dictionary->filePath.empty()) eraseRecords(state.root.get(), id);
            throw;
        }
    }

    if (index >= state.dictionaries.size()) state.dictionaries.resize(index + 1);
    state.dictionaries[index] = std::move(dictionary);
}

bool LatinNlpSession::isDictionaryAlreadyLoaded(const std::filesystem::path& path) const {
    for (const auto& dictionary : state.dictionaries) {
        if (dictionary != nullptr && dictionary->filePath == path) return true;
    }
    return false;
}

std::vector<UniString> LatinNlpSession::buildRequestContext(const std::vector<std::string>& previousWords,
                                                            const std::string& word, int ngramLimit) {
    std::vector<UniString> context;
    addPreviousWords(previousWords, ngramLimit, context);
    str::toUniString(word, context.emplace_back(), "");
    return context;
}

SpellingResult LatinNlpSession::spell(const std::string& word, const std::vector<std::string>& previousWords,
                                      const SuggestionRequestFlags& requestFlags) {
    if (word.empty()) return SpellingResult::unspecified();

    UniString clusters;
    str::toUniString(word, clusters, "");
    // Exact match: case and accents count. A record of any dictionary, of any kind and with
    // any marks, makes the word valid.
    const TrieNode<>* node = state.root->findOrNull(clusters);
    if (node != nullptr && !node->properties.empty()) return SpellingResult::validWord();

    std::vector<UniString> context;
    addPreviousWords(previousWords, static_cast<int>(requestFlags.ngramLimit()), context);
    context.push_back(std::move(clusters));

    LatinPredictionWrapper wrapper(config, state);
    TransientSuggestionResults<TrieNode<>> collector;
    wrapper.predictWord(context, requestFlags, LatinFuzzySearchType::CorrectionsOnly, collector);
    std::vector<std::unique_ptr<SuggestionCandidate>> candidates;
    algorithms::other::writeSuggestionResults(collector, candidates, requestFlags);

    std::vector<std::string> suggestions;
    suggestions.reserve(candidates.size());
    for (const auto& candidate : candidates) suggestions.push_back(candidate->text);
    return SpellingResult::typo(suggestions, false);
}

void LatinNlpSession::suggest(const std::string& word, const std::vector<std::string>& previousWords,
                              const SuggestionRequestFlags& requestFlags,
                              std::vector<std::unique_ptr<SuggestionCandidate>>& results) {
    results.clear();
    const std::vector<UniString> context =
        buildRequestContext(previousWords, word, static_cast<int>(requestFlags.ngramLimit()));

    LatinPredictionWrapper wrapper(config, state);
    TransientSuggestionResults<TrieNode<>> collector;
    wrapper.predictWord(context, requestFlags, LatinFuzzySearchType::CorrectionsAndCompletions, collector);
    algorithms::other::writeSuggestionResults(collector, results, requestFlags);
}

void LatinNlpSession::train(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel) {
    if (dictionary == nullptr) throw std::invalid_argument("Cannot train a null dictionary");
    if (sentence.empty()) return;
    // Every score set below raises its bounds.
    const LibraryScoreWrites libraryWrites;

    const int64_t bonus = config.predictionWeights.training.usageBonus;
    const int64_t reduction = config.predictionWeights.training.usageReductionOthers;
    // The trained entry gains bonus + reduction at once; the reduction is recorded as owed by
    // every entry of the type and applied to all of them at the next recalculation.
    const auto update = [&](EntryType type, TrieNode<>* node, int64_t& absoluteScore) {
        // Wrapping sums, as everywhere in the frequency tables: loaded scores may sit at the
        // top of the range.
        if (absoluteScore == 0) dictionary->entryCounts[type] += 1;
        absoluteScore = detail::wrappingAdd(absoluteScore, detail::wrappingAdd(bonus, reduction));
        raiseScoreBound(node, dictionary->id, absoluteScore);
        int64_t& sum = dictionary->scoreSums[type];
        sum = detail::wrappingAdd(sum, detail::wrappingAdd(bonus, reduction));
        int64_t& pending = dictionary->pendingReductions[type];
        pending = detail::wrappingAdd(pending, reduction);
    };

    TrieNode<>* root = dictionary->root.get();
    const signed char id = dictionary->id;
    const int markers = ngramLevel >= 2 ? ngramLevel - 1 : 0;

    std::vector<UniString> words(static_cast<std::size_t>(markers), UniString{ngramStartToken});
    words.reserve(words.size() + sentence.size());
    for (const std::string& text : sentence) {
        UniString clusters;
        str::toUniString(text, clusters, "");
        // A word without clusters (an empty string, or text that cannot be segmented) would
        // reach the root itself and give it word properties: it is left out of the sentence.
        if (clusters.empty()) continue;
        TrieNode<>* node = root;
        for (const std::string& cluster : clusters) node = node->findOrCreate(cluster);
        update(EntryType::word(), node, node->properties[id].wordPropertiesOrCreate()->absoluteScore);
        words.push_back(std::move(clusters));
    }

    if (ngramLevel < 2) return;
    const std::span<const UniString> all(words);
    const std::size_t end = words.size();
    for (int level = 2; level <= ngramLevel; ++level) {
        const auto length = static_cast<std::size_t>(level);
        for (std::size_t start = static_cast<std::size_t>(markers + 1 - level); start + length <= end; ++start) {
            TrieNode<>* node = algorithms::ngrams::insertNgram(root, id, all.subspan(start, length));
            update(EntryType::ngram(level), node, node->properties[id].ngramPropertiesOrCreate()->absoluteScore);
        }
    }
}

}  // namespace zyn::nlp
