#include "nlp/latin/latin_nlp_session.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"
#include "nlp/storage/storage_view.hpp"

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
            raiseScoreBound(pair.to, id, 0);  // every record counts in the bounds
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
// before the first previous word, the one-cluster word ngramStartToken. Previous words of more
// than maxWordClusters clusters are passed over, as training passes over them; only as many
// words as the context needs are segmented, each at most up to the limit.
void addPreviousWords(const std::vector<std::string>& previousWords, int ngramLimit, std::vector<UniString>& context) {
    if (ngramLimit < 2) return;
    const auto needed = static_cast<std::size_t>(ngramLimit - 1);
    std::vector<UniString> words;  // newest first
    UniString clusters;
    for (auto it = previousWords.rbegin(); it != previousWords.rend() && words.size() < needed; ++it) {
        if (str::toUniStringAtMost(*it, LatinNlpSession::maxWordClusters, clusters, "")) {
            words.push_back(std::move(clusters));
        }
    }
    for (std::size_t i = words.size(); i < needed; ++i) context.push_back(UniString{std::string(ngramStartToken)});
    for (auto it = words.rbegin(); it != words.rend(); ++it) context.push_back(std::move(*it));
}

// For a word of more than maxWordClusters clusters: true when its clusters lead from `root` to
// a node holding a record of any dictionary. Walks the trie as the word is segmented, so
// neither the clusters nor a copy of the word are kept, and stops at the first cluster
// without a child.
bool isLongWordInTrie(const TrieNode<>* root, const std::string& word) {
    const TrieNode<>* node = root;
    std::string key;
    str::forEachCluster(word, "", [&](std::string_view cluster) {
        key.assign(cluster);
        node = node->findChild(key);
        return node != nullptr;
    });
    return node != nullptr && !node->properties.empty();
}

// The same for an image.
bool isLongWordInImage(const DictionaryImage& image, const std::string& word) {
    DictionaryImage::Node node = image.nodeCount() > 0 ? DictionaryImage::root : DictionaryImage::none;
    str::forEachCluster(word, "", [&](std::string_view cluster) {
        node = image.findChild(node, cluster);
        return node != DictionaryImage::none;
    });
    return node != DictionaryImage::none && image.hasRecord(node);
}

// For a word of more than maxWordClusters clusters: whether a dictionary of the session holds
// it, in the trie or in an image.
bool isLongWordHeld(const LatinNlpSessionState& state, const std::string& word) {
    if (isLongWordInTrie(state.root.get(), word)) return true;
    for (const auto& dictionary : state.dictionaries) {
        if (dictionary != nullptr && dictionary->image != nullptr && isLongWordInImage(*dictionary->image, word)) return true;
    }
    return false;
}

// U+2019 RIGHT SINGLE QUOTATION MARK in UTF-8.
constexpr std::string_view typographicApostrophe = "\xE2\x80\x99";

bool holdsTypographicApostrophe(const std::string& text) {
    return text.find(typographicApostrophe) != std::string::npos;
}

// True when `text` holds a byte below 0x20.
bool holdsControlByte(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

}  // namespace

std::string LatinNlpSession::normalizeApostrophes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(typographicApostrophe); at != std::string::npos;
         at = text.find(typographicApostrophe, from)) {
        result.append(text, from, at - from);
        result += '\'';
        from = at + typographicApostrophe.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

// The word as the requests read it: `word` itself, or with normalizeApostrophes and a
// typographic apostrophe in it, its normalized copy in `buffer`.
const std::string& LatinNlpSession::requestForm(const std::string& word, std::string& buffer) const {
    if (!config.normalizeApostrophes || !holdsTypographicApostrophe(word)) return word;
    buffer = normalizeApostrophes(word);
    return buffer;
}

const std::vector<std::string>& LatinNlpSession::requestForms(const std::vector<std::string>& words,
                                                              std::vector<std::string>& buffer) const {
    if (!config.normalizeApostrophes) return words;
    bool any = false;
    for (const std::string& word : words) any = any || holdsTypographicApostrophe(word);
    if (!any) return words;
    buffer.clear();
    buffer.reserve(words.size());
    for (const std::string& word : words) buffer.push_back(normalizeApostrophes(word));
    return buffer;
}

LatinNlpSession::WriteLock::WriteLock(const LatinNlpSession& session)
    : hold_(session.lock_, SessionLock::Mode::exclusive) {
    // Whatever the call changes (records erased, moved or replaced), data cached from the
    // trie is stale afterwards.
    if (hold_.acquired()) noteTrieChange();
}

LatinNlpSession::WriteLock::~WriteLock() {
    if (hold_.acquired()) noteTrieChange();
}

void LatinNlpSession::loadConfigFromFile(const std::filesystem::path& path) {
    const WriteLock lock(*this);
    std::ifstream stream(path, std::ios::in);
    if (!stream.is_open()) {
        throw std::runtime_error("Cannot open config file at '" + path.native() + "'!");
    }
    // Strict: no comments, nothing but whitespace after the document.
    const nlohmann::json document = nlohmann::json::parse(stream, nullptr, true, false);
    stream.close();

    from_json(document, config);

    // Relative paths are read against the configuration file's folder: on a phone the process's
    // current folder is "/", and a configuration ships beside its dictionaries.
    const std::filesystem::path folder = path.parent_path();
    const auto resolve = [&folder](const std::string& file) {
        const std::filesystem::path named(file);
        return named.is_absolute() || folder.empty() ? named : folder / named;
    };
    const std::string userFailure = loadUserDictionary(resolve(config.userDictionary));
    for (const std::string& basePath : config.baseDictionaries) {
        loadDictionary(resolve(basePath), static_cast<signed char>(-1));
    }

    UErrorCode status = U_ZERO_ERROR;
    breakIteratorCache.init(config.primaryLocale, status);
    if (!userFailure.empty()) throw UserDictionaryUnreadable(userFailure);
}

// A user dictionary that does not exist yet (the first start of a keyboard) is an empty one
// that the first save creates. One that cannot be read must neither take the base dictionaries
// down with it nor be overwritten by the next save: it is renamed aside, where the user's words
// can still be recovered, and an empty dictionary takes its place.
std::string LatinNlpSession::loadUserDictionary(const std::filesystem::path& path) {
    if (isDictionaryAlreadyLoaded(path)) return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        installEmptyUserDictionary(path);
        return {};
    }
    try {
        loadDictionary(path, static_cast<signed char>(0));
        return {};
    } catch (const std::exception& error) {
        std::string reason;
        const std::filesystem::path aside = keepAside(path, reason);
        // Without a place aside the file stays where it is, and the new dictionary gets no file:
        // its saves fail instead of replacing the words that could not be read.
        installEmptyUserDictionary(aside.empty() ? std::filesystem::path() : path);
        if (aside.empty()) {
            return fmt::format("Cannot read the user dictionary '{}': {}; it could not be kept aside ({}), so the new "
                               "user dictionary is not saved",
                               path.native(), error.what(), reason);
        }
        return fmt::format("Cannot read the user dictionary '{}': {}; it was kept aside as '{}', and a new one is started",
                           path.native(), error.what(), aside.native());
    }
}

void LatinNlpSession::installEmptyUserDictionary(const std::filesystem::path& path) {
    if (!state.dictionaries.empty() && state.dictionaries[0] != nullptr) eraseRecords(state.root.get(), 0);
    auto dictionary = std::make_unique<LatinDictionary>(static_cast<signed char>(0), state.root);
    dictionary->filePath = path;
    if (state.dictionaries.empty()) state.dictionaries.resize(1);
    state.dictionaries[0] = std::move(dictionary);
}

// Renames the file to the first free name "<name>.unreadable", "<name>.unreadable-2", ...
// beside it. Never replaces a file: the new name is linked first and the old one removed, or,
// on a file system without links, renamed once nothing is found under the new name. The new
// path, or an empty one with `reason` set.
std::filesystem::path LatinNlpSession::keepAside(const std::filesystem::path& path, std::string& reason) {
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        std::filesystem::path aside = path;
        aside += attempt == 1 ? std::string(".unreadable") : fmt::format(".unreadable-{}", attempt);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            if (::unlink(path.c_str()) == 0) return aside;
            reason = std::strerror(errno);
            ::unlink(aside.c_str());
            return {};
        }
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) {
            reason = std::strerror(errno);
            return {};
        }
        struct stat info {};
        if (::lstat(aside.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
        reason = std::strerror(errno);
        return {};
    }
    reason = "no free name beside it";
    return {};
}

void LatinNlpSession::loadDictionary(const std::filesystem::path& path, signed char id) {
    const WriteLock lock(*this);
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
    if (isDictionaryImageFile(path)) {
        // A base dictionary compiled into an image is mapped, not read into the trie: its
        // entries stay in the image, which the requests read beside the trie.
        if (slot == 0) {
            throw std::runtime_error(fmt::format("Cannot load '{}' as the user dictionary: it is a read-only "
                                                 "dictionary image, and the user dictionary is written",
                                                 path.native()));
        }
        dictionary = std::make_unique<LatinDictionary>(id, state.root);
        dictionary->image = openDictionaryImage(path);
        dictionary->filePath = path;
        dictionary->scoreSums = dictionary->image->scoreSums();
        dictionary->entryCounts = dictionary->image->entryCounts();
        if (replacing) eraseRecords(state.root.get(), id);
    } else if (replacing) {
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
    const ReadLock lock(*this);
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

SpellingResult LatinNlpSession::spell(const std::string& typedWord, const std::vector<std::string>& typedPrevious,
                                      const SuggestionRequestFlags& requestFlags) const {
    if (typedWord.empty()) return SpellingResult::unspecified();
    const ReadLock lock(*this);
    std::string wordBuffer;
    std::vector<std::string> previousBuffer;
    const std::string& word = requestForm(typedWord, wordBuffer);
    const std::vector<std::string>& previousWords = requestForms(typedPrevious, previousBuffer);

    UniString clusters;
    if (!str::toUniStringAtMost(word, maxWordClusters, clusters, "")) {
        return isLongWordHeld(state, word) ? SpellingResult::validWord() : SpellingResult::typo({}, false);
    }
    // Exact match: case and accents count. A record of any dictionary, of any kind and with
    // any marks, makes the word valid; mapped dictionaries hold theirs in their images.
    const TrieNode<>* node = state.root->findOrNull(clusters);
    if (node != nullptr && !node->properties.empty()) return SpellingResult::validWord();
    for (const auto& dictionary : state.dictionaries) {
        if (dictionary != nullptr && dictionary->image != nullptr && storage::imageHolds(*dictionary->image, clusters)) {
            return SpellingResult::validWord();
        }
    }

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

void LatinNlpSession::suggest(const std::string& typedWord, const std::vector<std::string>& typedPrevious,
                              const SuggestionRequestFlags& requestFlags,
                              std::vector<std::unique_ptr<SuggestionCandidate>>& results) const {
    results.clear();
    // The configuration is read under the lock: a reload may replace it.
    const ReadLock lock(*this);
    std::string wordBuffer;
    std::vector<std::string> previousBuffer;
    const std::string& word = requestForm(typedWord, wordBuffer);
    const std::vector<std::string>& previousWords = requestForms(typedPrevious, previousBuffer);
    UniString clusters;
    if (!str::toUniStringAtMost(word, maxWordClusters, clusters, "")) return;
    std::vector<UniString> context;
    addPreviousWords(previousWords, static_cast<int>(requestFlags.ngramLimit()), context);
    context.push_back(std::move(clusters));

    LatinPredictionWrapper wrapper(config, state);
    TransientSuggestionResults<TrieNode<>> collector;
    wrapper.predictWord(context, requestFlags, LatinFuzzySearchType::CorrectionsAndCompletions, collector);
    algorithms::other::writeSuggestionResults(collector, results, requestFlags);
}

void LatinNlpSession::train(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel) {
    if (dictionary == nullptr) throw std::invalid_argument("Cannot train a null dictionary");
    if (dictionary->image != nullptr) {
        throw std::runtime_error(fmt::format("Cannot train the dictionary '{}': it is a read-only dictionary image",
                                             dictionary->filePath.native()));
    }
    if (sentence.empty()) return;
    const WriteLock lock(*this);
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

    std::vector<UniString> words(static_cast<std::size_t>(markers), UniString{std::string(ngramStartToken)});
    words.reserve(words.size() + sentence.size());
    std::string textBuffer;
    for (const std::string& typedText : sentence) {
        // A word holding a control byte (a tab, a line break, the n-gram separator or the
        // start token) is no word a keyboard commits: its path would run through the trie's
        // reserved keys, which no search enters. It is left out like an empty word.
        if (holdsControlByte(typedText)) continue;
        const std::string& text = requestForm(typedText, textBuffer);
        UniString clusters;
        // A word without clusters (an empty string, or text that cannot be segmented) would
        // reach the root itself and give it word properties: it is left out of the sentence,
        // and so is a word over the length limit.
        if (!str::toUniStringAtMost(text, maxWordClusters, clusters, "") || clusters.empty()) continue;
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

void LatinNlpSession::persistDictionary(signed char id) const {
    const std::lock_guard<std::mutex> save(saveMutex_);
    const ReadLock lock(*this, SessionLock::Mode::saving);
    const auto index = static_cast<std::size_t>(static_cast<unsigned char>(id));
    if (id < 0 || index >= state.dictionaries.size() || state.dictionaries[index] == nullptr) {
        throw std::out_of_range(fmt::format("Cannot save dictionary {}: the slot is empty", static_cast<int>(id)));
    }
    state.dictionaries[index]->persistToDisk();
}

}  // namespace zyn::nlp
