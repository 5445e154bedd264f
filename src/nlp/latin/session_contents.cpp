/*
 * Lists a session's dictionaries and shortcuts, and edits the shortcuts of the user dictionary in
 * slot 0. Listing runs inside SessionLockAccess::read and editing inside SessionLockAccess::write.
 * A shortcut lives in the record its dictionary has on a trie node, and adding or removing one
 * also adjusts that dictionary's entry counts and score sums, the counts being what
 * describeDictionaries reports.
 */
#include "nlp/storage/storage_view.hpp"
#include "nlp/latin/session_contents.hpp"

#include <stdexcept>

#include "nlp/core/algorithms.hpp"
#include "nlp/core/score_bounds.hpp"
#include "nlp/dictionary/score_arithmetic.hpp"
#include "nlp/latin/session_lock_access.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

namespace {

// A type without an entry counts as 0, and looking it up does not add one to the map.
int64_t countOf(const std::map<EntryType, int64_t>& counts, EntryType type) {
    const auto it = counts.find(type);
    return it == counts.end() ? 0 : it->second;
}

// The call text completes the message, as in "Cannot set a shortcut: the session has no user
// dictionary". It reads the session's state, so both callers run it inside their write section.
LatinDictionary& userDictionaryOf(LatinNlpSession& session, const char* call) {
    if (session.state.dictionaries.empty() || session.state.dictionaries[0] == nullptr) {
        throw std::runtime_error(std::string("Cannot ") + call + ": the session has no user dictionary");
    }
    return *session.state.dictionaries[0];
}

bool holdsControlByte(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative: without the cast
        // 0xC3 would be -61, below 0x20, and "é" would be refused.
        if (static_cast<unsigned char>(c) < 0x20) return true;
    }
    return false;
}

// The shortcut's clusters, checked as a word is: not empty, no control byte, not over the
// length of a word.
UniString shortcutClusters(const std::string& shortcut) {
    if (shortcut.empty()) throw std::invalid_argument("A shortcut cannot be empty");
    if (holdsControlByte(shortcut)) throw std::invalid_argument("A shortcut cannot hold a control character");
    UniString clusters;
    // Text that yields no clusters is refused as well: setShortcut's walk would take no step and
    // put the shortcut on the root node.
    if (!str::toUniStringAtMost(shortcut, LatinNlpSession::maxWordClusters, clusters, "") || clusters.empty()) {
        throw std::invalid_argument("A shortcut cannot be longer than a word");
    }
    return clusters;
}

}  // namespace

std::vector<DictionaryDescription> describeDictionaries(const LatinNlpSession& session) {
    return SessionLockAccess::read(session, [&] {
        std::vector<DictionaryDescription> out;
        for (const auto& dictionary : session.state.dictionaries) {
            // Empty slots are left out, so a position in the result need not equal a dictionary's
            // id; callers go by the id field.
            if (dictionary == nullptr) continue;
            DictionaryDescription& d = out.emplace_back();
            d.id = dictionary->id;
            d.path = dictionary->filePath;
            for (const auto& [type, count] : dictionary->entryCounts) {
                if (type == EntryType::word()) {
                    d.words += count;
                } else if (type == EntryType::shortcut()) {
                    d.shortcuts += count;
                } else if (type.value >= 2) {
                    d.ngrams += count;
                }
            }
        }
        return out;
    });
}

// Entries come in slot order, and a shortcut that two dictionaries hold is listed once for each,
// told apart by dictionaryId.
std::vector<ShortcutEntry> listShortcuts(const LatinNlpSession& session) {
    return SessionLockAccess::read(session, [&] {
        std::vector<ShortcutEntry> out;
        for (const auto& dictionary : session.state.dictionaries) {
            if (dictionary == nullptr) continue;
            const signed char id = dictionary->id;
            if (dictionary->image != nullptr) {
                storage::forEachImageShortcut(*dictionary->image, [&](const std::string& text, const std::string& expansion) {
                    out.push_back({text, expansion, id});
                });
                // A dictionary with an image is listed from the image alone; the trie walk below
                // is for the others, whose records share one trie and are picked out by id.
                continue;
            }
            algorithms::shortcuts::forEachShortcut(
                session.state.root.get(), id,
                [&](std::span<const std::string> word, TrieNode<>*, ShortcutEntryProperties* shortcut) {
                    ShortcutEntry& entry = out.emplace_back();
                    str::toStdString(word, entry.shortcut);
                    entry.expansion = shortcut->expansion;
                    entry.dictionaryId = id;
                });
        }
        return out;
    });
}

// Sets a new shortcut or replaces the expansion of an existing one. The arguments are checked
// before the write section, so a refused one changes nothing.
void setShortcut(LatinNlpSession& session, const std::string& shortcut, const std::string& expansion) {
    const UniString clusters = shortcutClusters(shortcut);
    if (expansion.empty()) throw std::invalid_argument("A shortcut's expansion cannot be empty");
    if (holdsControlByte(expansion)) throw std::invalid_argument("A shortcut's expansion cannot hold a control character");
    SessionLockAccess::write(session, [&] {
        // Comes before the walk, so a session without a user dictionary throws before any node is
        // created.
        LatinDictionary& user = userDictionaryOf(session, "set a shortcut");
        // The record's score is set here and its bound raised: the trie's bounds stay trusted.
        const LibraryScoreWrites writes;
        TrieNode<>* node = user.root.get();
        for (const std::string& cluster : clusters) node = node->findOrCreate(cluster);
        EntryProperties& record = node->properties[user.id];
        const EntryType type = EntryType::shortcut();
        // Must be tested before shortcutPropertiesOrCreate, after which every record has a
        // shortcut. Setting the same shortcut twice takes the count from 0 to 1 and leaves it
        // there.
        if (!record.shortcut) {
            user.entryCounts[type] += 1;
            user.scoreSums[type] = detail::wrappingAdd(countOf(user.scoreSums, type), 1);
        }
        ShortcutEntryProperties* properties = record.shortcutPropertiesOrCreate();
        properties->expansion = expansion;
        properties->absoluteScore = 1;  // as a loaded shortcut has
        raiseScoreBound(node, user.id, 0);
    });
}

bool removeShortcut(LatinNlpSession& session, const std::string& shortcut) {
    UniString clusters;
    // setShortcut refuses such text, so there is nothing to remove. The user dictionary is still
    // asked for, so that a session without one throws here as it does for usable text.
    if (shortcut.empty() || !str::toUniStringAtMost(shortcut, LatinNlpSession::maxWordClusters, clusters, "")) {
        return SessionLockAccess::write(session, [&] {
            userDictionaryOf(session, "remove a shortcut");
            return false;
        });
    }
    return SessionLockAccess::write(session, [&] {
        LatinDictionary& user = userDictionaryOf(session, "remove a shortcut");
        // The lookup creates no nodes, so asking for an unknown shortcut leaves the trie as it
        // was.
        TrieNode<>* node = user.root->findOrNull(clusters);
        if (node == nullptr) return false;
        const auto record = node->properties.find(user.id);
        if (record == node->properties.end() || !record->second.shortcut) return false;
        const EntryType type = EntryType::shortcut();
        user.entryCounts[type] -= 1;
        // The score has to be read before removeShortcutProperties takes it away.
        user.scoreSums[type] = detail::wrappingSub(countOf(user.scoreSums, type), record->second.shortcut->absoluteScore);
        record->second.removeShortcutProperties();
        // A record left with nothing goes, unless n-grams of the user dictionary may continue
        // through the node (their inner words keep a record).
        bool continues = false;
        // The children are not asked which dictionary they serve, so the test may keep a record
        // that is empty, which costs little beside losing one an n-gram passes through.
        for (const auto& child : node->children) continues = continues || isControlKey(child->key);
        // Only the record goes, the node stays. Erasing ends the iterator, so this is its last
        // use.
        if (!record->second.word && !record->second.ngram && !continues) node->properties.erase(record);
        return true;
    });
}

}  // namespace zyn::nlp
