/*
 * Hands out and drops the three kinds of properties a record owns, and reports each such step to
 * the score bounds. The accessors return a raw pointer through which a caller may write a score
 * unseen, so they note a direct score access beforehand; removals note a trie change instead. The
 * record keeps ownership, so a pointer dies with the matching remove call.
 */
#include "nlp/core/entry_properties.hpp"

#include <stdexcept>

#include "nlp/core/score_bounds.hpp"

namespace zyn::nlp {

WordEntryProperties* EntryProperties::wordProperties() const {
    // The check comes before the note, so a failed lookup throws without reporting any access.
    if (!word) throw std::runtime_error("Word properties is not initialized");
    noteDirectScoreAccess();  // the caller may set the score
    return word.get();
}

NgramEntryProperties* EntryProperties::ngramProperties() const {
    if (!ngram) throw std::runtime_error("Ngram properties is not initialized");
    noteDirectScoreAccess();
    return ngram.get();
}

ShortcutEntryProperties* EntryProperties::shortcutProperties() const {
    if (!shortcut) throw std::runtime_error("Shortcut properties is not initialized");
    noteDirectScoreAccess();  // bounds also say where shortcuts are
    return shortcut.get();
}

WordEntryProperties* EntryProperties::wordPropertiesOrCreate() {
    // Existing properties are kept, score included; repeated calls return the same object until it
    // is removed.
    if (!word) word = std::make_unique<WordEntryProperties>();
    noteDirectScoreAccess();
    return word.get();
}

NgramEntryProperties* EntryProperties::ngramPropertiesOrCreate() {
    if (!ngram) ngram = std::make_unique<NgramEntryProperties>();
    noteDirectScoreAccess();
    return ngram.get();
}

ShortcutEntryProperties* EntryProperties::shortcutPropertiesOrCreate() {
    if (!shortcut) shortcut = std::make_unique<ShortcutEntryProperties>();
    noteDirectScoreAccess();
    return shortcut.get();
}

// A removal lowers no bound (an upper bound stays true) but changes what the trie holds.
void EntryProperties::removeWordProperties() {
    noteTrieChange();
    word.reset();
}
void EntryProperties::removeNgramProperties() {
    noteTrieChange();
    ngram.reset();
}
void EntryProperties::removeShortcutProperties() {
    noteTrieChange();
    shortcut.reset();
}

}  // namespace zyn::nlp
