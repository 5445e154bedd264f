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
// Ownership: the session owns its dictionaries; the trie root is shared with them. Requests
// borrow the session's data for their duration only.
//
// Thread safety: none of its own. loadConfigFromFile, loadDictionary and train change the
// session and must not overlap any other call on it; spell and suggest only read it.
#pragma once

#include <concepts>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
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

// Thrown by LatinNlpSession::loadConfigFromFile when the user dictionary could not be read. The
// session is loaded all the same: the base dictionaries as usual, and in slot 0 an empty user
// dictionary. The unreadable file was renamed aside (the message says where), so the user's
// words can be recovered, and the next save starts a new file at the configured path.
class UserDictionaryUnreadable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LatinNlpSession {
  public:
    // The highest dictionary id, and so the last slot.
    static constexpr int maxDictionaryId = 127;

    // Initialised for the primary locale by loadConfigFromFile; not used by the requests.
    icuext::BreakIteratorCache breakIteratorCache;
    LatinNlpSessionConfig config;
    LatinNlpSessionState state;

    LatinNlpSession() = default;
    LatinNlpSession(const LatinNlpSession&) = delete;
    LatinNlpSession& operator=(const LatinNlpSession&) = delete;

    // Reads the JSON configuration at `path` into `config`, loads the user dictionary into
    // slot 0 and appends the base dictionaries, then initialises breakIteratorCache. Relative
    // dictionary paths are read against the folder of `path`.
    // A user dictionary file that does not exist yet gives slot 0 an empty user dictionary for
    // that path (its first save creates the file). One that exists but cannot be read is
    // renamed aside, slot 0 gets an empty user dictionary, the base dictionaries load as usual,
    // and UserDictionaryUnreadable is thrown at the end.
    // Throws std::runtime_error "Cannot open config file at '<path>'!" when the file cannot
    // be opened, the JSON library's errors for malformed JSON, missing keys, wrong types and
    // numbers out of range, naming the key path (the configuration is then partly replaced
    // and no dictionary is loaded), and the errors of loadDictionary for a base dictionary
    // (dictionaries loaded before stay loaded).
    void loadConfigFromFile(const std::filesystem::path& path);

    // Loads the file into slot `id`, or appends it after the last slot when `id` is
    // negative. Does nothing when a dictionary with this path is loaded in any slot.
    // Throws std::runtime_error when the slot would lie beyond 127, and whatever
    // Dictionary::loadFromDisk throws; on any failure the session is as before the call.
    void loadDictionary(const std::filesystem::path& path, signed char id);

    // The same for ids given as other integer types: a value above 127 is rejected with
    // std::runtime_error instead of wrapping around into another slot, and any negative value
    // means an append.
    template <std::integral Id>
        requires(!std::same_as<Id, signed char> && !std::same_as<Id, bool>)
    void loadDictionary(const std::filesystem::path& path, Id id) {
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
    // the context of `previousWords`. An empty word gives attributes 0.
    SpellingResult spell(const std::string& word, const std::vector<std::string>& previousWords,
                         const SuggestionRequestFlags& requestFlags);

    // Replaces the content of `results` with the corrections, completions and next-word
    // predictions for `word` after `previousWords` (oldest first), best first.
    void suggest(const std::string& word, const std::vector<std::string>& previousWords,
                 const SuggestionRequestFlags& requestFlags, std::vector<std::unique_ptr<SuggestionCandidate>>& results);

    // Raises the scores of the sentence's words and of the n-grams of 2 to `ngramLevel` words
    // that end at them (positions before the first word are ngramStartToken) in `dictionary`,
    // with the training weights of the configuration. Words without grapheme clusters (empty
    // strings) and words holding a byte below 0x20 (tabs, line breaks, the trie's reserved
    // control keys) are skipped as if they were not in the sentence. Throws std::invalid_argument
    // when `dictionary` is null.
    void train(LatinDictionary* dictionary, const std::vector<std::string>& sentence, int ngramLevel);

    // The context of a request: for an `ngramLimit` n of 2 or more, the last n - 1 previous
    // words (ngramStartToken for each position before the first of them), then the clusters
    // of `word`; for n below 2 the clusters of `word` alone.
    static std::vector<UniString> buildRequestContext(const std::vector<std::string>& previousWords,
                                                      const std::string& word, int ngramLimit);

  private:
    // Loads the user dictionary into slot 0 as loadConfigFromFile describes; the message of
    // the failure to report, or empty.
    std::string loadUserDictionary(const std::filesystem::path& path);
    void installEmptyUserDictionary(const std::filesystem::path& path);
    static std::filesystem::path keepAside(const std::filesystem::path& path, std::string& reason);
    // `slot` is -1 for an append, else 0 to 127.
    void loadDictionaryIntoSlot(const std::filesystem::path& path, int slot);
    [[noreturn]] static void throwIdOutOfRange(const std::filesystem::path& path, unsigned long long id);
};

}  // namespace zyn::nlp
