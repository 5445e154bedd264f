#include "nlp/latin/latin_nlp_session.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "nlp/core/ngrams.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/dictionary_image.hpp"
#include "nlp/dictionary/file_replacement.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/latin/session_saves.hpp"
#include "nlp/learning/usage_learning.hpp"
#include "nlp/learning/word_trust.hpp"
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

// True when `text` is well-formed UTF-8 (no stray continuation bytes, overlong forms, encoded
// surrogates or code points above U+10FFFF) without U+FFFD REPLACEMENT CHARACTER. Text that
// fails was not decoded as written: a Java string with a lone surrogate reaches the library as
// U+FFFD (or, through other converters, as the surrogate's ill-formed bytes), and learning it
// would put a word into the dictionary that the user never typed.
bool isDecodedText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        uint32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0u) != 0x80u) return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3Fu);
        }
        if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF))) {
            return false;
        }
        if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFD) return false;
        i += length;
    }
    return true;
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

LatinNlpSession::WriteLock::WriteLock(const LatinNlpSession& session) : session_(&session) {
    if (session.writer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        session_ = nullptr;
        return;
    }
    session.mutex_.lock();
    session.writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Whatever the call changes (records erased, moved or replaced), data cached from the
    // trie is stale afterwards.
    noteTrieChange();
}

LatinNlpSession::WriteLock::~WriteLock() {
    if (session_ == nullptr) return;
    noteTrieChange();
    session_->writer_.store(std::thread::id(), std::memory_order_relaxed);
    session_->mutex_.unlock();
}

LatinNlpSession::ReadLock::ReadLock(const LatinNlpSession& session) : session_(&session) {
    if (session.writer_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        session_ = nullptr;
        return;
    }
    session.mutex_.lock_shared();
}

LatinNlpSession::ReadLock::~ReadLock() {
    if (session_ != nullptr) session_->mutex_.unlock_shared();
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
    // Relative paths are read against the configuration file's folder: on a phone the process's
    // current folder is "/", and a configuration ships beside its dictionaries.
    loadConfig(document, path.parent_path());
}

void LatinNlpSession::loadConfig(const nlohmann::json& document, const std::filesystem::path& folder) {
    const WriteLock lock(*this);
    from_json(document, config);

    // An empty path names no file: joined to the folder it would name the folder itself.
    const auto resolve = [&folder](const std::string& file) {
        const std::filesystem::path named(file);
        return named.empty() || named.is_absolute() || folder.empty() ? named : folder / named;
    };
    const std::filesystem::path userPath = resolve(config.userDictionary);
    std::vector<std::filesystem::path> basePaths;
    basePaths.reserve(config.baseDictionaries.size());
    for (const std::string& basePath : config.baseDictionaries) basePaths.push_back(resolve(basePath));
    // Before anything is loaded: a user dictionary that is a base dictionary's file under
    // another name would rewrite the base at every save.
    detail::refuseSharedUserFile(state, userPath, basePaths);

    loadUserDictionary(userPath);
    const UserDictionaryReport report = files_->userReport;
    for (const std::filesystem::path& basePath : basePaths) {
        try {
            loadDictionary(basePath, static_cast<signed char>(-1));
        } catch (const std::exception& error) {
            // The caller hears what happened to the user dictionary as well: the session is
            // not usable now, and the report would be lost with it.
            if (report.empty()) throw;
            std::throw_with_nested(
                std::runtime_error(fmt::format("{} (and the user dictionary: {})", error.what(), report.message)));
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    breakIteratorCache.init(config.primaryLocale, status);
    if (!report.empty()) throw UserDictionaryUnreadable(report);
}

UserDictionaryReport LatinNlpSession::userDictionaryReport() const {
    const ReadLock lock(*this);
    return files_->userReport;
}

// A user dictionary that does not exist yet (the first start of a keyboard) is an empty one
// that the first save creates. One line that cannot be read costs that line only: the others
// are loaded, and the file is kept aside as it is, since the next save writes what was read. A
// file that cannot be read at all stays where it is, untouched; the session starts without its
// words, and a save reads it again before writing (persistDictionary), so nothing is lost
// while the read fails.
void LatinNlpSession::loadUserDictionary(const std::filesystem::path& path) {
    if (isDictionaryAlreadyLoaded(path)) return;
    UserDictionaryReport report;
    report.file = path;
    const detail::FileIdentity present = detail::identityOf(path);
    if (path.empty() || (present.known && !present.exists)) {
        installEmptyUserDictionary(path);
        files_->loaded(0, true, present);
        files_->userReport = report;
        return;
    }
    detail::refuseSharedFile(state, path, 0);
    std::string content;
    detail::FileIdentity identity;
    try {
        content = detail::readWholeFile(path, &identity);
    } catch (const std::runtime_error& error) {
        // Not read: the dictionary gets no file of its own, so that a direct persistToDisk
        // cannot write over the words it could not read; persistDictionary knows the path.
        installEmptyUserDictionary({});
        files_->loaded(0, false, {});
        files_->at(0).unreadFile = path;
        report.readFailure = error.what();
        report.message = fmt::format(
            "Cannot read the user dictionary '{}': {}. The file is left as it is, and the session starts without "
            "its words; a save of the user dictionary reads the file again first and keeps its words (and fails "
            "while the file cannot be read)",
            path.native(), error.what());
        files_->userReport = report;
        return;
    }
    SkippedLines skipped;
    loadDictionaryIntoSlot(path, 0, [&](LatinDictionary& dictionary) {
        dictionary.filePath = path;
        detail::removeStaleTemporaryFiles(path);
        std::istringstream stream(std::move(content));
        dictionary.deserializeLeniently(stream, skipped);
    });
    // The content read is what the session holds, whatever the path names by now.
    files_->loaded(0, true, identity);
    files_->userReport = detail::describeSkippedLines(path, skipped, files_->at(0), "loading");
}

void LatinNlpSession::installEmptyUserDictionary(const std::filesystem::path& path) {
    if (!state.dictionaries.empty() && state.dictionaries[0] != nullptr) eraseRecords(state.root.get(), 0);
    auto dictionary = std::make_unique<LatinDictionary>(static_cast<signed char>(0), state.root);
    dictionary->filePath = path;
    if (state.dictionaries.empty()) state.dictionaries.resize(1);
    state.dictionaries[0] = std::move(dictionary);
}

void LatinNlpSession::loadDictionary(const std::filesystem::path& path, signed char id) {
    const WriteLock lock(*this);
    loadDictionaryIntoSlot(path, id < 0 ? -1 : static_cast<int>(id));
}

void LatinNlpSession::throwIdOutOfRange(const std::filesystem::path& path, unsigned long long id) {
    throw std::runtime_error(fmt::format("Cannot load dictionary '{}': id {} is out of range (0 to {})", path.native(),
                                         id, maxDictionaryId));
}

void LatinNlpSession::loadDictionaryIntoSlot(const std::filesystem::path& path, int slot) {
    loadDictionaryIntoSlot(path, slot, [&path](LatinDictionary& dictionary) { dictionary.loadFromDisk(path); });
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
void LatinNlpSession::loadDictionaryIntoSlot(const std::filesystem::path& path, int slot,
                                             const std::function<void(LatinDictionary&)>& load) {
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
    detail::refuseSharedFile(state, path, index);

    // The file before and after the read: when both agree, the dictionary holds that file's
    // content, and its next save need not merge (persistDictionary).
    const detail::FileIdentity before = detail::identityOf(path);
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
        load(*dictionary);
        eraseRecords(state.root.get(), id);
        moveRecords(dictionary->root.get(), state.root.get(), id);
        dictionary->root = state.root;
    } else {
        dictionary = std::make_unique<LatinDictionary>(id, state.root);
        try {
            load(*dictionary);
        } catch (...) {
            // Nothing was inserted when the file could not even be opened.
            if (!dictionary->filePath.empty()) eraseRecords(state.root.get(), id);
            throw;
        }
    }
    const detail::FileIdentity after = detail::identityOf(path);

    if (index >= state.dictionaries.size()) state.dictionaries.resize(index + 1);
    state.dictionaries[index] = std::move(dictionary);
    files_->loaded(index, before.sameState(after), after);
    if (index == 0) files_->userReport = UserDictionaryReport{};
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
    // Control characters are no words, though records sit at control keys (every trained
    // n-gram starts at the start token's node): nothing to check, as for an empty word.
    if (holdsControlByte(typedWord)) return SpellingResult::unspecified();
    const ReadLock lock(*this);
    std::string wordBuffer;
    std::vector<std::string> previousBuffer;
    const std::string& word = requestForm(typedWord, wordBuffer);
    const std::vector<std::string>& previousWords = requestForms(typedPrevious, previousBuffer);

    UniString clusters;
    if (!str::toUniStringAtMost(word, maxWordClusters, clusters, "")) {
        const std::vector<const DictionaryImage*> images = storage::imagesOf(state.dictionaries);
        return storage::longWordHeldAnywhere(state.root.get(), images, word) ? SpellingResult::validWord()
                                                                             : SpellingResult::typo({}, false);
    }
    // Exact match: case and accents count. A record of any dictionary, of any kind and with
    // any marks, makes the word valid; mapped dictionaries hold theirs in their images.
    // With the learning key "evidence", a word that only training put into the user
    // dictionary, and that the evidence does not trust yet, is checked like any unknown word.
    if (storage::heldAnywhere(state.root.get(), storage::imagesOf(state.dictionaries), clusters)) {
        const std::optional<learning::WordTrust> trust =
            learning::wordTrustOf(config.learning, state.root.get(), state.dictionaries);
        if (!trust || !trust->isUntrusted(clusters)) return SpellingResult::validWord();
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

void LatinNlpSession::setClock(Clock clock) {
    const WriteLock lock(*this);
    clock_ = std::move(clock);
}

int32_t LatinNlpSession::today() const {
    return usage_days::dayOf(clock_ ? clock_() : std::chrono::system_clock::now());
}

void LatinNlpSession::train(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel) {
    const WriteLock lock(*this);
    trainOnDay(dictionary, sentence, ngramLevel, today(), {});
}

void LatinNlpSession::trainChosen(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel,
                                  const std::vector<std::size_t>& chosen) {
    const WriteLock lock(*this);
    trainOnDay(dictionary, sentence, ngramLevel, today(), chosen);
}

void LatinNlpSession::trainOnDay(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel,
                                 int32_t day, const std::vector<std::size_t>& chosen) {
    if (dictionary == nullptr) throw std::invalid_argument("Cannot train a null dictionary");
    if (dictionary->image != nullptr) {
        throw std::runtime_error(fmt::format("Cannot train the dictionary '{}': it is a read-only dictionary image",
                                             dictionary->filePath.native()));
    }
    if (sentence.empty()) return;
    // Levels above the longest n-gram a request consults train as that level (levels below 2
    // train the words alone): each level costs one start token per position, so INT_MAX would
    // otherwise allocate tens of gigabytes before the first n-gram.
    ngramLevel = std::min(ngramLevel, maxTrainedNgramLevel);
    recordChange(dictionary, static_cast<int>(detail::SessionFiles::ChangeKind::train), sentence, ngramLevel, day,
                 chosen);
    // Every score set below raises its bounds.
    const LibraryScoreWrites libraryWrites;

    const int64_t bonus = config.predictionWeights.training.usageBonus;
    int64_t gain = detail::wrappingAdd(bonus, config.predictionWeights.training.usageReductionOthers);
    int64_t reduction = config.predictionWeights.training.usageReductionOthers;
    if (config.learning.decay) {
        // Weighed by time: the use gains the bonus weighted up by its day, and nothing is owed
        // by the other entries (learning::decayedGain).
        gain = learning::decayedGain(*dictionary, *config.learning.decay, bonus, day);
        reduction = 0;
    }
    // The trained entry gains bonus + reduction at once; the reduction is recorded as owed by
    // every entry of the type and applied to all of them at the next recalculation.
    const auto update = [&](EntryType type, TrieNode<>* node, int64_t& absoluteScore) {
        // Wrapping sums, as everywhere in the frequency tables: loaded scores may sit at the
        // top of the range.
        if (absoluteScore == 0) dictionary->entryCounts[type] += 1;
        absoluteScore = detail::wrappingAdd(absoluteScore, gain);
        raiseScoreBound(node, dictionary->id, absoluteScore);
        int64_t& sum = dictionary->scoreSums[type];
        sum = detail::wrappingAdd(sum, gain);
        if (reduction != 0) {
            int64_t& pending = dictionary->pendingReductions[type];
            pending = detail::wrappingAdd(pending, reduction);
        }
    };
    const bool tracksUsage = config.learning.tracksUsage();

    TrieNode<>* root = dictionary->root.get();
    const signed char id = dictionary->id;
    const int markers = ngramLevel >= 2 ? ngramLevel - 1 : 0;

    std::vector<UniString> words(static_cast<std::size_t>(markers), UniString{std::string(ngramStartToken)});
    words.reserve(words.size() + sentence.size());
    std::string textBuffer;
    for (std::size_t position = 0; position < sentence.size(); ++position) {
        const std::string& typedText = sentence[position];
        // A word holding a control byte (a tab, a line break, the n-gram separator or the
        // start token) is no word a keyboard commits: its path would run through the trie's
        // reserved keys, which no search enters. It is left out like an empty word.
        if (holdsControlByte(typedText)) continue;
        // Nor is text that was not decoded as written (a lone surrogate from Java).
        if (!isDecodedText(typedText)) continue;
        const std::string& text = requestForm(typedText, textBuffer);
        UniString clusters;
        // A word without clusters (an empty string, or text that cannot be segmented) would
        // reach the root itself and give it word properties: it is left out of the sentence,
        // and so is a word over the length limit.
        if (!str::toUniStringAtMost(text, maxWordClusters, clusters, "") || clusters.empty()) continue;
        TrieNode<>* node = root;
        for (const std::string& cluster : clusters) node = node->findOrCreate(cluster);
        update(EntryType::word(), node, node->properties[id].wordPropertiesOrCreate()->absoluteScore);
        if (tracksUsage) {
            const bool isChosen = std::find(chosen.begin(), chosen.end(), position) != chosen.end();
            learning::noteUse(dictionary->wordUsage[text], day, isChosen);
        }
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

// Saves follow one another through the file's save lock. The session's own lock is taken after
// it, so that a save waiting for another process never blocks the session's requests; only a
// merge, which changes the dictionary, holds the session's lock alone.
void LatinNlpSession::persistDictionary(signed char id) {
    const std::lock_guard<std::mutex> save(saveMutex_);
    const auto index = static_cast<std::size_t>(static_cast<unsigned char>(id));
    std::filesystem::path path;
    {
        const ReadLock lock(*this);
        if (id < 0 || index >= state.dictionaries.size() || state.dictionaries[index] == nullptr) {
            throw std::out_of_range(fmt::format("Cannot save dictionary {}: the slot is empty", static_cast<int>(id)));
        }
        const detail::SessionFiles::Slot& slot = files_->at(index);
        if (!slot.saveRefusal.empty()) throw std::runtime_error(slot.saveRefusal);
        const LatinDictionary& dictionary = *state.dictionaries[index];
        if (dictionary.image != nullptr) {
            const std::filesystem::path& file = dictionary.image->path().empty() ? dictionary.filePath : dictionary.image->path();
            throw std::runtime_error("Dictionary image '" + file.string() + "' is read-only");
        }
        path = dictionary.filePath;
        if (path.empty()) path = slot.unreadFile;
    }
    // A device or a FIFO is written in place, and an empty path or a folder fails to open: no
    // file of its own to lock or to merge with.
    if (!detail::savesThroughLock(path)) {
        const ReadLock lock(*this);
        LatinDictionary& dictionary = *state.dictionaries[index];
        if (dictionary.filePath.empty() && !path.empty()) {
            throw std::runtime_error(fmt::format(
                "Cannot save the dictionary '{}': it could not be read when it was loaded, and it is not a file that a "
                "save can replace; it is left as it is",
                path.native()));
        }
        dictionary.persistToDisk();
        return;
    }

    const detail::FileLock fileLock(path);
    const auto write = [&](LatinDictionary& dictionary) {
        detail::replaceFileContent(path, [&dictionary](std::ostream& stream) { dictionary.serialize(stream); });
        // Under the file's lock nobody else replaced it since: this is the file just written.
        files_->loaded(index, true, detail::identityOf(path));
    };
    {
        const ReadLock lock(*this);
        const detail::SessionFiles::Slot& slot = files_->at(index);
        if (slot.synced && slot.identity.sameState(detail::identityOf(path))) {
            write(*state.dictionaries[index]);
            return;
        }
    }
    // Someone else saved the file since this session read it (or this session never could):
    // read it again, outside the session's lock, and merge.
    detail::FileIdentity now = detail::identityOf(path);
    std::string content;
    if (!now.known || now.exists) {
        try {
            content = detail::readWholeFile(path);
        } catch (const std::exception& error) {
            throw std::runtime_error(fmt::format(
                "Cannot save the dictionary '{}': it changed since it was read and cannot be read again to merge with "
                "({}); the file is left as it is",
                path.native(), error.what()));
        }
    }
    const WriteLock lock(*this);
    mergeWithFile(index, path, std::move(content));
    write(*state.dictionaries[index]);
}

// The dictionary object stays the same (hosts keep pointers to it); its records are replaced by
// the file's, and its recorded changes are made again.
void LatinNlpSession::mergeWithFile(std::size_t index, const std::filesystem::path& path, std::string content) {
    LatinDictionary& dictionary = *state.dictionaries[index];
    const auto id = static_cast<signed char>(index);
    detail::SessionFiles::Slot& slot = files_->at(index);
    // Every score set while reading and replaying raises its bound.
    const LibraryScoreWrites libraryWrites;
    SkippedLines skipped;
    std::istringstream stream(std::move(content));
    if (index == 0) {
        // Read leniently, as when loading, straight into the shared trie: a user dictionary is
        // read without a second trie, which would double the memory of a large one.
        eraseRecords(state.root.get(), id);
        dictionary.scoreSums.clear();
        dictionary.entryCounts.clear();
        dictionary.pendingReductions.clear();
        dictionary.wordUsage.clear();
        dictionary.decayOrigin.reset();
        dictionary.filePath = path;
        dictionary.deserializeLeniently(stream, skipped);
    } else {
        // A base dictionary is read strictly, into a trie of its own first, so that a file that
        // does not read leaves the slot as it was.
        LatinDictionary staging(id);
        try {
            staging.deserialize(stream);
        } catch (const std::exception& error) {
            throw std::runtime_error(fmt::format(
                "Cannot save the dictionary '{}': it changed since it was read and does not read now ({}); the file is "
                "left as it is",
                path.native(), error.what()));
        }
        eraseRecords(state.root.get(), id);
        moveRecords(staging.root.get(), state.root.get(), id);
        dictionary.scoreSums = std::move(staging.scoreSums);
        dictionary.entryCounts = std::move(staging.entryCounts);
        dictionary.pendingReductions = std::move(staging.pendingReductions);
        dictionary.wordUsage = std::move(staging.wordUsage);
        dictionary.decayOrigin = staging.decayOrigin;
    }

    // The changes are made again as they were made: through the calls themselves.
    std::vector<detail::SessionFiles::Change> changes = std::move(slot.changes);
    slot.changes.clear();
    files_->replaying = true;
    try {
        for (const detail::SessionFiles::Change& change : changes) {
            switch (change.kind) {
                case detail::SessionFiles::ChangeKind::train:
                    // On the day it was first made: the merge must not make old uses new.
                    trainOnDay(&dictionary, change.words, change.level, change.day, change.chosen);
                    break;
                case detail::SessionFiles::ChangeKind::forget:
                    forget(change.words.front());
                    break;
                case detail::SessionFiles::ChangeKind::unforget:
                    unforget(change.words.front());
                    break;
            }
        }
    } catch (...) {
        files_->replaying = false;
        slot.changes = std::move(changes);
        slot.synced = false;
        throw;
    }
    files_->replaying = false;
    // Until the write succeeds, the dictionary is the file plus the changes: should it fail,
    // the next save merges again with the same changes.
    slot.changes = std::move(changes);
    slot.synced = false;
    if (index == 0) {
        const std::filesystem::path file = path;
        files_->userReport = detail::describeSkippedLines(file, skipped, slot, "saving");
        if (!slot.saveRefusal.empty()) throw std::runtime_error(slot.saveRefusal);
    }
}

}  // namespace zyn::nlp
