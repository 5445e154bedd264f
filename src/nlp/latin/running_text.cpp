/*
 * Accepts words of running text by reducing them to pieces that the trie or a dictionary image
 * holds. One private check covers held words, acronyms and possessives; isRunningTextWord applies
 * it to the whole word first and then to each hyphen-joined part. The functions that take a
 * session build the image list and the optional trust as locals and lend them to the check for the
 * length of the call.
 */
#include "nlp/latin/running_text.hpp"

#include <string_view>

#include "nlp/storage/storage_view.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

namespace {

// Where running-text words are looked up: the trie and the session's images.
struct Holders {
    // Borrowed, as are the span and the trust pointer below: a Holders must not outlive the vector
    // and the optional its caller built them from.
    const TrieNode<>* root;
    std::span<const DictionaryImage* const> images;
    // Learned words without the evidence are not held; null when every held word is.
    const learning::WordTrust* trust = nullptr;
};

bool isHeld(const Holders& holders, std::string_view text) {
    if (text.empty()) return false;
    UniString clusters;
    str::toUniString(std::string(text), clusters, "");
    if (!storage::heldAnywhere(holders.root, holders.images, clusters)) return false;
    return holders.trust == nullptr || !holders.trust->isUntrusted(clusters);
}

// The text must be longer than the suffix, so a bare "'s" does not match and no caller is left
// with an empty stem.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Two or more ASCII capitals and nothing else: an acronym (JEDEC, CCC), which running text
// uses freely and no word list holds.
bool isAcronym(std::string_view word) {
    if (word.size() < 2) return false;
    for (char c : word) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

// "JEDEC's" loses two bytes and passes as the acronym JEDEC; with U+2019, three bytes in UTF-8, it
// loses four. "players'" loses only the apostrophe, so "players" itself must be held.
bool isWordOrPossessiveView(const Holders& root, std::string_view word) {
    if (isHeld(root, word) || isAcronym(word)) return true;
    for (std::string_view apostrophe : {std::string_view("'"), std::string_view("\u2019")}) {
        const std::string s = std::string(apostrophe) + "s";
        if (endsWith(word, s)) {
            const std::string_view stem = word.substr(0, word.size() - s.size());
            if (isHeld(root, stem) || isAcronym(stem)) return true;
        }
        const std::string plural = "s" + std::string(apostrophe);
        if (endsWith(word, plural) && isHeld(root, word.substr(0, word.size() - apostrophe.size()))) return true;
    }
    return false;
}

}  // namespace

bool isWordOrPossessive(const LatinNlpSession& session, const std::string& word) {
    const std::vector<const DictionaryImage*> images = storage::imagesOf(session.state.dictionaries);
    const std::optional<learning::WordTrust> trust =
        learning::wordTrustOf(session.config.learning, session.state.root.get(), session.state.dictionaries);
    return isWordOrPossessiveView(Holders{session.state.root.get(), images, trust ? &*trust : nullptr}, word);
}

bool isRunningTextWord(const TrieNode<>* root, std::string_view word) { return isRunningTextWord(root, {}, word); }

bool isRunningTextWord(const TrieNode<>* trieRoot, std::span<const DictionaryImage* const> images, std::string_view word) {
    return isRunningTextWord(trieRoot, images, nullptr, word);
}

bool isRunningTextWord(const TrieNode<>* trieRoot, std::span<const DictionaryImage* const> images,
                       const learning::WordTrust* trust, std::string_view word) {
    const Holders root{trieRoot, images, trust};
    if (word.empty()) return false;
    // The whole word goes first, so a hyphenated word that is held passes even when its parts are
    // not words.
    if (isWordOrPossessiveView(root, word)) return true;
    if (word.find('-') == std::string_view::npos) return false;
    std::size_t from = 0;
    while (true) {
        const std::size_t hyphen = word.find('-', from);
        const std::string_view part = word.substr(from, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - from);
        // "mother-in-law's" is read from 0, 7 and 10 as "mother", "in" and "law's". A leading,
        // trailing or doubled hyphen gives an empty part, which refuses the word.
        if (part.empty() || !isWordOrPossessiveView(root, part)) return false;
        if (hyphen == std::string_view::npos) return true;
        from = hyphen + 1;
    }
}

SpellingResult spellInText(LatinNlpSession& session, const std::string& word, const std::vector<std::string>& previousWords,
                           const SuggestionRequestFlags& flags) {
    const std::vector<const DictionaryImage*> images = storage::imagesOf(session.state.dictionaries);
    const std::optional<learning::WordTrust> trust =
        learning::wordTrustOf(session.config.learning, session.state.root.get(), session.state.dictionaries);
    const Holders holders{session.state.root.get(), images, trust ? &*trust : nullptr};
    // A word that is itself held still goes to session.spell, so its answer is the session's own;
    // so does the empty word.
    if (!word.empty() && isRunningTextWord(holders.root, images, holders.trust, word) && !isHeld(holders, word)) {
        return SpellingResult::validWord();
    }
    return session.spell(word, previousWords, flags);
}

}  // namespace zyn::nlp
