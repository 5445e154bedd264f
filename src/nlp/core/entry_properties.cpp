#include "nlp/core/entry_properties.hpp"

#include <stdexcept>

namespace zyn::nlp {

WordEntryProperties* EntryProperties::wordProperties() const {
    if (!word) throw std::runtime_error("Word properties is not initialized");
    return word.get();
}

NgramEntryProperties* EntryProperties::ngramProperties() const {
    if (!ngram) throw std::runtime_error("Ngram properties is not initialized");
    return ngram.get();
}

ShortcutEntryProperties* EntryProperties::shortcutProperties() const {
    if (!shortcut) throw std::runtime_error("Shortcut properties is not initialized");
    return shortcut.get();
}

WordEntryProperties* EntryProperties::wordPropertiesOrCreate() {
    if (!word) word = std::make_unique<WordEntryProperties>();
    return word.get();
}

NgramEntryProperties* EntryProperties::ngramPropertiesOrCreate() {
    if (!ngram) ngram = std::make_unique<NgramEntryProperties>();
    return ngram.get();
}

ShortcutEntryProperties* EntryProperties::shortcutPropertiesOrCreate() {
    if (!shortcut) shortcut = std::make_unique<ShortcutEntryProperties>();
    return shortcut.get();
}

void EntryProperties::removeWordProperties() { word.reset(); }
void EntryProperties::removeNgramProperties() { ngram.reset(); }
void EntryProperties::removeShortcutProperties() { shortcut.reset(); }

}  // namespace zyn::nlp
