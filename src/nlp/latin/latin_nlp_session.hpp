// The Latin NLP session: one configuration, one trie shared by all of its dictionaries, and
// the spell-check, suggestion and training requests of the host.
//
// Dictionary slots: slot i holds the dictionary of id i; slot 0 is the user dictionary, slots 1
// and up the base dictionaries in load order. Ids are signed 8-bit, so there are at most 128
// slots (0 to 127); a load that would need another slot throws std::runtime_error.
//
// A slot holds exactly what its file held: a dictionary that replaces another in its slot
// takes the place of the old one's records in the trie, and a load that fails leaves the trie
// and the slot as they were before the call (the old occupant keeps its entries). Trie nodes
// are never removed, only records.
//
// Dictionary images: a base dictionary file that is an image (nlp/dictionary/dictionary_image.hpp)
// is mapped read-only instead of read into the trie; its entries stay in the image, which every
// request reads beside the trie (nlp/storage/storage_view.hpp), with the same answers as the
// text file it was compiled from would give. Training, saving or forgetting into an image
// throws; the user dictionary (slot 0) is never an image.
//
// Ownership: the session owns its dictionaries; the trie root is shared with them. Requests
// borrow the session's data for their duration only.
//
// Apostrophes: with the configuration's normalizeApostrophes set, spell, suggest and train read
// every typographic apostrophe (U+2019) of the words they are given as the straight one ('),
// the form dictionaries store; forget and unforget always treat both spellings as one word.
//
// Long words: a typed, previous or trained word of more than maxWordClusters grapheme clusters
// (a pasted URL, a line of base64) is never segmented in full nor searched fuzzily; see spell,
// suggest and train for what each does with one.
//
// Thread safety: a session is safe for the calls a keyboard makes from several threads at
// once. spell, suggest and isDictionaryAlreadyLoaded only read it and may run on any number of
// threads together; train, forget, unforget, loadDictionary and loadConfigFromFile change it
// and wait until no other call runs (and the other calls wait for them); persistDictionary
// saves while readers go on (a save that merges with another process's save of the file
// holds the lock alone while it merges), one save at a time, and excludes the calls that change the
// session. A call that waits never sees a half-done change: a request runs on the session
// either wholly before or wholly after a training, load or reload. This holds for the member
// functions only: reading or changing the public members (config, state, breakIteratorCache,
// a dictionary through its pointer, e.g. its persistToDisk) bypasses the lock and must not
// overlap any call that changes the session.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "icuext/break_iterator_cache.hpp"
#include "nlp/dictionary/latin_dictionary.hpp"
#include "nlp/latin/session_config.hpp"
#include "nlp/latin/spelling_result.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"
#include "nlp/prediction/suggestion_results.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

namespace detail {
struct SessionFiles;
}  // namespace detail

// What loading the user dictionary (slot 0) could not take in, for the host to show or log.
// Empty (message empty) when the file was read in full or did not exist yet.
struct UserDictionaryReport {
    // The user dictionary's file, as resolved against the configuration's folder.
    std::filesystem::path file;
    // The lines that were left out (file order; at most SkippedLines::maxKept), and how many
    // were left out in all. The other lines are in the session.
    std::vector<SkippedLine> skippedLines;
    std::size_t skippedLineCount = 0;
    // Where the file is kept exactly as it was, since the next save of the user dictionary
    // writes what was read, without the lines left out: "<file>.unreadable" (or "-2", ...).
    // Empty when nothing had to be kept.
    std::filesystem::path keptAs;
    // Why nothing of the file could be read (it could not be opened, is a folder, or a read
    // error persisted): the session has an empty user dictionary then and the file is left
    // where it is, untouched. Empty when the file was read.
    std::string readFailure;
    // One paragraph for people that says all of the above (the first lines left out with
    // file and line); empty when there is nothing to report.
    std::string message;

    bool empty() const { return message.empty(); }
};

// Thrown by LatinNlpSession::loadConfigFromFile when the user dictionary could not be read in
// full. The session is loaded all the same: the base dictionaries as usual, and in slot 0 what
// could be read of the user dictionary (nothing when the file could not be read at all). The
// report says which lines were left out and where the untouched file is kept; the message is
// the report's.
class UserDictionaryUnreadable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit UserDictionaryUnreadable(UserDictionaryReport report)
        : std::runtime_error(report.message), report_(std::move(report)) {}

    const UserDictionaryReport& report() const { return report_; }

  private:
    UserDictionaryReport report_;
};

class SessionLockAccess;

class LatinNlpSession {
  public:
    // The highest dictionary id, and so the last slot.
    static constexpr int maxDictionaryId = 127;

    // The most grapheme clusters of a word that requests search and training learns. Keyboards
    // cap the words they handle (48 in Android's own), and the longest words of the Latin-script
    // languages, long German compounds among them, stay below 64; a longer token is pasted
    // text, not a word to correct or predict. The fuzzy search's cost grows with the word's
    // length, and segmenting costs memory per cluster, so longer words are handled without
    // either.
    static constexpr std::size_t maxWordClusters = 64;

    // Initialised for the primary locale by loadConfigFromFile; not used by the requests.
    icuext::BreakIteratorCache breakIteratorCache;
    LatinNlpSessionConfig config;
    LatinNlpSessionState state;

    LatinNlpSession();
    ~LatinNlpSession();
    LatinNlpSession(const LatinNlpSession&) = delete;
    LatinNlpSession& operator=(const LatinNlpSession&) = delete;

    // Reads the JSON configuration at `path` into `config`, loads the user dictionary into
    // slot 0 and appends the base dictionaries, then initialises breakIteratorCache. Relative
    // dictionary paths are read against the folder of `path` (an empty path names no file).
    // The user dictionary:
    // - A file that does not exist yet (or an empty path) gives slot 0 an empty user
    //   dictionary for that path (its first save creates the file).
    // - Its lines are read leniently: a line that cannot be read is left out and the others
    //   are loaded. The file itself is then kept as it is beside it ("<file>.unreadable", a hard
    //   link or a copy; keepCopyAside), since the next save writes only what was read.
    // - A file that cannot be read at all (it cannot be opened, is a folder or another
    //   non-file, or a read error persists after retries) is left where it is, untouched;
    //   slot 0 starts empty, and its saves read the file again first (see persistDictionary).
    // - A user dictionary that is the same file (device and inode) as a base dictionary of the
    //   configuration or a loaded one under another path is refused: std::runtime_error
    //   before any dictionary is loaded (its saves would rewrite the base).
    // In the first two cases with something to report, the base dictionaries load as usual
    // and UserDictionaryUnreadable is thrown at the end; userDictionaryReport() tells the same.
    // Throws std::runtime_error "Cannot open config file at '<path>'!" when the file cannot
    // be opened, the JSON library's errors for malformed JSON, missing keys, wrong types and
    // numbers out of range, naming the key path (the configuration is then partly replaced
    // and no dictionary is loaded), and the errors of loadDictionary for a base dictionary
    // (dictionaries loaded before stay loaded). When the user dictionary had something to
    // report, a base dictionary's error is thrown as a std::runtime_error that says both (the
    // base's own exception nested in it).
    void loadConfigFromFile(const std::filesystem::path& path);

    // The same for a configuration given as a parsed JSON document, whose relative dictionary
    // paths are read against `folder` (none when it is empty). Throws as loadConfigFromFile,
    // except for the errors of opening and parsing the file.
    void loadConfig(const nlohmann::json& document, const std::filesystem::path& folder);

    // What the load of the dictionary now in slot 0 could not take in (see
    // UserDictionaryReport); empty when it was read in full.
    UserDictionaryReport userDictionaryReport() const;

    // Loads the file into slot `id`, or appends it after the last slot when `id` is
    // negative. Does nothing when a dictionary with this path is loaded in any slot.
    // Throws std::runtime_error when the slot would lie beyond 127, when the file is the same
    // file (device and inode) as the user dictionary in slot 0 under another path (or, for
    // slot 0, as a dictionary of another slot), and whatever Dictionary::loadFromDisk throws;
    // on any failure the session is as before the call.
    void loadDictionary(const std::filesystem::path& path, signed char id);

    // The same for ids given as other integer types: a value above 127 is rejected with
    // std::runtime_error instead of wrapping around into another slot, and any negative value
    // means an append.
    template <std::integral Id>
        requires(!std::same_as<Id, signed char> && !std::same_as<Id, bool>)
    void loadDictionary(const std::filesystem::path& path, Id id) {
        const WriteLock lock(*this);
        if constexpr (std::is_signed_v<Id>) {
            if (static_cast<long long>(id) < 0) {
                loadDictionaryIntoSlot(path, -1);
                return;
            }
        }
        if (static_cast<unsigned long long>(id) > static_cast<unsigned long long>(maxDictionaryId)) {
            throwIdOutOfRange(path, static_cast<unsigned long long>(id));
        }
        loadDictionaryIntoSlot(path, static_cast<int>(id));
    }

    // True when a filled slot holds a dictionary loaded from `path` (compared element by
    // element, without consulting the file system).
    bool isDictionaryAlreadyLoaded(const std::filesystem::path& path) const;

    // Valid (attributes 1) when the exact clusters of `word` lead to a trie node that holds a
    // record of any dictionary; otherwise a typo (attributes 2) with the corrections found in
    // the context of `previousWords`. An empty word gives attributes 0, and so does a word
    // holding a control character (a byte below 0x20): no such text is a word, although the
    // trie holds records at control keys (the start token of every trained n-gram). A word of more than
    // maxWordClusters clusters is still checked exactly, cluster by cluster along the trie,
    // but a typo then comes without corrections.
    SpellingResult spell(const std::string& word, const std::vector<std::string>& previousWords,
                         const SuggestionRequestFlags& requestFlags) const;

    // Replaces the content of `results` with the corrections, completions and next-word
    // predictions for `word` after `previousWords` (oldest first), best first. A word of more
    // than maxWordClusters clusters gets no results at all (nothing can complete or correct it,
    // and no n-gram ends at it).
    void suggest(const std::string& word, const std::vector<std::string>& previousWords,
                 const SuggestionRequestFlags& requestFlags,
                 std::vector<std::unique_ptr<SuggestionCandidate>>& results) const;

    // Raises the scores of the sentence's words and of the n-grams of 2 to `ngramLevel` words
    // that end at them (positions before the first word are ngramStartToken) in `dictionary`,
    // with the training weights of the configuration. Words without grapheme clusters (empty
    // strings), words holding a byte below 0x20 (tabs, line breaks, the trie's reserved
    // control keys), words that are not well-formed UTF-8 or hold U+FFFD (text that could not
    // be decoded, such as a lone surrogate from Java) and words of more than maxWordClusters
    // clusters are skipped as if they were not in the sentence: a pasted token is not learned,
    // and the words around it form n-grams with each other. An `ngramLevel` above
    // maxTrainedNgramLevel trains as maxTrainedNgramLevel. Throws std::invalid_argument when
    // `dictionary` is null.
    void train(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel);

    // train, where the user chose the words at the positions `chosen` of the sentence
    // explicitly (picked them from the suggestion strip, or kept the typed word): with the
    // configuration's learning key "evidence", such a word is trusted as a word at once (see
    // nlp/learning/word_trust.hpp). Positions beyond the sentence are ignored. Without the
    // learning keys this is train.
    void trainChosen(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel,
                     const std::vector<std::size_t>& chosen);

    // The clock that training reads for the learning keys (the day a word was committed on,
    // and the age of what was learned): the system clock, unless a host or a test sets another
    // one. An empty function sets the system clock again. Holds the session's lock alone.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void setClock(Clock clock);

    // The longest n-gram that training learns. A request's context holds at most this many
    // words (the ngramLimit field of SuggestionRequestFlags has four bits), so a longer n-gram
    // is never consulted; the argument of train is clamped to it, as levels below 2 train the
    // words alone, rather than refused. Each level costs a start token per position, so an
    // unbounded level (INT_MAX) would otherwise allocate tens of gigabytes before training.
    static constexpr int maxTrainedNgramLevel = 15;

    // What forget did to the session.
    enum class ForgetOutcome {
        // Neither spelling of the word has a record in any dictionary: nothing changed.
        nothingToForget,
        // The user dictionary's records of the word and its n-grams are gone; no other
        // dictionary holds the word, so spell calls it a typo again.
        removed,
        // A base dictionary holds the word, so it is blocked: the user dictionary keeps it with
        // the hidden flag (and score 0), which hides it in every dictionary of the session.
        blocked,
    };

    // Forgets `word`: afterwards no suggestion offers it and the user dictionary (slot 0)
    // predicts it after no context.
    // - Spellings: a typographic apostrophe counts as the straight one, and both spellings are
    //   forgotten. The case is exact unless no dictionary holds the word in the case given;
    //   then every held word that matches it cluster by cluster in lower or upper case is
    //   forgotten (a suggestion shown in title case or capitals names its entry so).
    // - A word only the user dictionary holds: its record goes, and so does every user n-gram
    //   that holds the word anywhere, as its last word or as a context word (an n-gram through
    //   a forgotten word would keep the word's path alive and predict continuations of a word
    //   the user no longer wants). Spell calls it a typo again.
    // - A word a base dictionary (slot 1 and up) also holds cannot leave that file: it is
    //   blocked. Its user n-grams go as above, and the user dictionary keeps the word with the
    //   hidden flag and score 0, which hides it from word suggestions in the whole session
    //   (hidden flags merge across the consulted dictionaries) and from next-word predictions
    //   when the configuration's hideHiddenNextWords is set. Spell still calls it valid, as
    //   for any hidden word.
    // - Shortcuts are not touched. The user dictionary's score sums and entry counts lose what
    //   was removed (pending reductions stay owed), so a save writes exactly the remaining
    //   entries.
    // - Coming back: a removed word is learnt anew by training; a blocked word stays blocked
    //   through training (its score rises, the flag stays) until unforget.
    // Changes memory only: the host saves the user dictionary (persistDictionary(0)) to keep
    // the change. Holds the session's lock alone, like train. A word that is empty, holds a
    // control character or has more than maxWordClusters clusters (training learns none such)
    // forgets nothing. Throws std::runtime_error when slot 0 holds no dictionary.
    ForgetOutcome forget(const std::string& word);

    // Lifts a block: clears the hidden flag of `word`'s user record (for the spellings and case
    // forms that forget would take), so the base dictionaries' entries are suggested again. A
    // record that only held the block (score 0 after pending reductions, no other flag, no
    // n-gram or shortcut, a base dictionary holding the word) is removed, leaving the user
    // dictionary as before the block. Returns whether anything changed; a hidden flag from a
    // base dictionary's own file stays. Holds the session's lock alone and changes memory only,
    // like forget. Throws std::runtime_error when slot 0 holds no dictionary.
    bool unforget(const std::string& word);

    static std::string normalizeApostrophes(const std::string& text);

    // Saves the dictionary of slot `id` to its file without losing what another process (or
    // another session) saved into the same file since this session read it. The save holds
    // the file's save lock (detail::FileLock on "<file>.lock", removed again afterwards) from
    // its look at the file to the rename of the new one, so that cooperating saves follow one
    // another:
    // - When the file is as this session last read or wrote it (same inode, size and times),
    //   the dictionary is written as it is (LatinDictionary::persistToDisk's crash-safe write).
    //   Requests go on during that save.
    // - Otherwise (another save renamed a new file over it, or this session could not read it
    //   when loading), the file is read again into the slot, the changes this session made to
    //   the slot since its last load or save (train, forget and unforget calls through the
    //   session, kept for this) are made again on top of it, and the result is written.
    //   Requests wait for that. The user dictionary is read leniently as when loading: lines
    //   left out keep the file aside (see loadConfigFromFile) and go to userDictionaryReport().
    //   Changes made to a dictionary's records directly, not through these calls, are lost in
    //   such a merge. The session keeps the words of those calls until the slot's next save or
    //   load (a host that trains for long without saving holds that text in memory).
    // Training and loads wait for any save, as do other saves. Throws std::out_of_range when
    // the slot is empty, and std::runtime_error naming the file when it cannot be read again
    // for a merge or cannot be written (the file is then as before), and when the user
    // dictionary must not be saved (lines were left out and the file could not be kept aside).
    void persistDictionary(signed char id);

    // The context of a request: for an `ngramLimit` n of 2 or more, the last n - 1 previous
    // words (ngramStartToken for each position before the first of them), then the clusters
    // of `word`; for n below 2 the clusters of `word` alone. Previous words of more than
    // maxWordClusters clusters are left out, as training leaves them out of its n-grams.
    static std::vector<UniString> buildRequestContext(const std::vector<std::string>& previousWords,
                                                      const std::string& word, int ngramLimit);

  private:
    // The calls of the session's own beside its members (the running-text spell check, the
    // session's contents and shortcuts: text_spell_check.hpp, session_contents.hpp) take the
    // session's lock through it (session_lock_access.hpp).
    friend class SessionLockAccess;

    // The words as spell, suggest and train read them: the given ones, or their copies in
    // `buffer` with the apostrophes normalized when the configuration asks for it.
    const std::string& requestForm(const std::string& word, std::string& buffer) const;
    const std::vector<std::string>& requestForms(const std::vector<std::string>& words,
                                                 std::vector<std::string>& buffer) const;

    // Readers (requests) share the lock; calls that change the session hold it alone. `writer_`
    // is the thread holding it alone, so that the calls a change makes on its own session
    // (loadConfigFromFile loads dictionaries, a load asks isDictionaryAlreadyLoaded) go through
    // without locking again. saveMutex_ keeps saves one at a time: a save writes the words'
    // numbers into their records (wordId, read by nothing but the writer), so two saves would
    // race on them while readers may safely go on.
    mutable std::shared_mutex mutex_;
    mutable std::atomic<std::thread::id> writer_{};
    mutable std::mutex saveMutex_;

    class WriteLock {
      public:
        explicit WriteLock(const LatinNlpSession& session);
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

      private:
        const LatinNlpSession* session_;  // null when this thread already held the lock
    };

    class ReadLock {
      public:
        explicit ReadLock(const LatinNlpSession& session);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

      private:
        const LatinNlpSession* session_;  // null when this thread holds the lock alone
    };

    // What the session knows of each slot's file, for merging saves (session_saves.hpp).
    std::unique_ptr<detail::SessionFiles> files_;

    // Loads the user dictionary into slot 0 as loadConfigFromFile describes and sets the report.
    void loadUserDictionary(const std::filesystem::path& path);
    void installEmptyUserDictionary(const std::filesystem::path& path);
    // `slot` is -1 for an append, else 0 to 127.
    void loadDictionaryIntoSlot(const std::filesystem::path& path, int slot);
    // The same with the load itself done by `load` on the new dictionary.
    void loadDictionaryIntoSlot(const std::filesystem::path& path, int slot,
                                const std::function<void(LatinDictionary&)>& load);
    // Records a change made through the session for the merge of the slot's next save (`kind`
    // is a detail::SessionFiles::ChangeKind).
    void recordChange(const LatinDictionary* dictionary, int kind, std::vector<std::string> words, int level,
                      int32_t day = 0, std::vector<std::size_t> chosen = {});
    // train on `day` (days since 1970-01-01), with the words at the positions `chosen` chosen
    // explicitly; what train, trainChosen and the replay of a merge run.
    void trainOnDay(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel,
                    int32_t day, const std::vector<std::size_t>& chosen);
    // The day of the session's clock now.
    int32_t today() const;
    Clock clock_;
    // Reads `content` (the file of `slot` as it is now) into the slot and makes the recorded
    // changes again on top of it (persistDictionary). Holds the lock alone.
    void mergeWithFile(std::size_t slot, const std::filesystem::path& path, std::string content);
    [[noreturn]] static void throwIdOutOfRange(const std::filesystem::path& path, unsigned long long id);
};

}  // namespace zyn::nlp
