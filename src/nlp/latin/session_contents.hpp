// What a session holds (its dictionaries, their files and entry counts) and the shortcuts of
// its dictionaries, with the calls that add and remove the user's own shortcuts: what a
// keyboard's settings screen shows and changes. Every call takes the session's lock (the
// listing ones shared, the changing ones alone), as the session's member functions do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nlp/latin/latin_nlp_session.hpp"

namespace zyn::nlp {

// One filled dictionary slot.
struct DictionaryDescription {
    // The slot and dictionary id: 0 the user dictionary, 1 and up the base dictionaries.
    int id = 0;
    // The file it was loaded from (and the user dictionary is saved to); empty for a user
    // dictionary that has no file to save to.
    std::filesystem::path path;
    // Its entries as its frequency tables count them: words, n-grams of every level, shortcuts.
    int64_t words = 0;
    int64_t ngrams = 0;
    int64_t shortcuts = 0;
};

// The filled slots, in slot order.
std::vector<DictionaryDescription> describeDictionaries(const LatinNlpSession& session);

struct ShortcutEntry {
    std::string shortcut;   // what is typed
    std::string expansion;  // what is offered for it (with confidence 1)
    int dictionaryId = 0;
};

// Every shortcut of every dictionary, by dictionary id, each dictionary's in trie order.
std::vector<ShortcutEntry> listShortcuts(const LatinNlpSession& session);

// Makes `shortcut` offer `expansion` in the user dictionary (slot 0), replacing its earlier
// expansion there; the base dictionaries' shortcuts are not touched. Changes memory only, like
// train: the user dictionary's save keeps it. Throws std::invalid_argument when the shortcut
// or the expansion is empty or holds a control character (a byte below 0x20), or when the
// shortcut has more than maxWordClusters clusters; std::runtime_error when slot 0 is empty.
void setShortcut(LatinNlpSession& session, const std::string& shortcut, const std::string& expansion);

// Removes the user dictionary's shortcut `shortcut` (exactly as written); true when it held
// one. The base dictionaries' shortcuts stay. Throws std::runtime_error when slot 0 is empty.
bool removeShortcut(LatinNlpSession& session, const std::string& shortcut);

}  // namespace zyn::nlp
