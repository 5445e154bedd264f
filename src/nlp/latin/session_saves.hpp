// What a session knows of the files of its dictionary slots, so that a save can tell whether
// another process saved the same file since this session read it, and make this session's
// changes again on top of what is there now (LatinNlpSession::persistDictionary).
//
// Internal to the library's sources (not an installed header).
//
// Thread safety: guarded by the session's lock. Changes are recorded by the calls that hold it
// alone; a save reads and clears them while holding it shared and the session's save mutex,
// which keeps out every call that records changes and every other save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nlp/dictionary/dictionary.hpp"
#include "nlp/dictionary/file_replacement.hpp"
#include "nlp/latin/latin_nlp_session.hpp"

namespace zyn::nlp::detail {

struct SessionFiles {
    enum class ChangeKind { train, forget, unforget };

    // One call that changed a slot: train(words, level), forget(words[0]), unforget(words[0]).
    struct Change {
        ChangeKind kind;
        std::vector<std::string> words;
        int level = 0;
        // train: the day it was made on (what the learning keys weigh and count by) and the
        // positions of the words the user chose explicitly (trainChosen).
        int32_t day = 0;
        std::vector<std::size_t> chosen;
    };

    struct Slot {
        // Whether `identity` is the file as this session last read or wrote it, so that the
        // dictionary holds exactly that file's content plus `changes`.
        bool synced = false;
        FileIdentity identity;
        // The file of a dictionary that was not read, which keeps no path of its own so that a
        // direct persistToDisk cannot write over it; empty otherwise.
        std::filesystem::path unreadFile;
        // The changes made through the session since then, in order.
        std::vector<Change> changes;
        // Why the slot must not be saved; empty when it may.
        std::string saveRefusal;
    };

    std::vector<Slot> slots;
    // The report of the load of the dictionary now in slot 0.
    UserDictionaryReport userReport;
    // Set while a merge makes the recorded changes again: they are not recorded twice.
    bool replaying = false;

    Slot& at(std::size_t slot) {
        if (slots.size() <= slot) slots.resize(slot + 1);
        return slots[slot];
    }

    // A dictionary was loaded into `slot` (or an empty one put there): its changes start anew.
    void loaded(std::size_t slot, bool synced, const FileIdentity& identity) {
        Slot& entry = at(slot);
        entry = Slot{};
        entry.synced = synced;
        entry.identity = identity;
    }
};

// Throws std::runtime_error when `path` names the same file (device and inode) as the user
// dictionary in slot 0 under another path (for a slot of 1 and up), or as the dictionary of
// another slot (for slot 0). Paths that compare equal are not looked at: the session loads a
// path once.
void refuseSharedFile(const LatinNlpSessionState& state, const std::filesystem::path& path, std::size_t slot);

// The same for a user dictionary about to be loaded beside the base dictionaries `bases`.
void refuseSharedUserFile(const LatinNlpSessionState& state, const std::filesystem::path& user,
                          const std::vector<std::filesystem::path>& bases);

// The report of a user dictionary read with the lines `skipped` left out: empty when none was,
// otherwise with the file kept aside (detail::keepCopyAside). When it cannot be kept, `slot`
// gets a save refusal: the next save would lose the lines left out. `when` says when it was
// read ("loading", "saving").
UserDictionaryReport describeSkippedLines(const std::filesystem::path& path, const SkippedLines& skipped,
                                          SessionFiles::Slot& slot, const char* when);

}  // namespace zyn::nlp::detail
