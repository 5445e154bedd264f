// The spell check of a keyboard's spell checker and of a text editor: words as running text
// writes them, with the answers of Android's spell-checker contract. Beside
// LatinNlpSession::spell, which checks one word exactly as typed and stays as it is.
//
// What is valid beyond the words the session holds exactly:
// - possessives, acronyms and hyphenated compounds of held words, as spellInText accepts them
//   (running_text.hpp): "Smith's", "players'", "JEDEC", "well-known", "mother-in-law's";
// - the form with an initial capital of a held word where a sentence starts ("The", "Yesterday";
//   "IPhone" for iPhone), and the all-capital form of a held word anywhere ("HELLO", "ÉCOLE").
// What is not checked at all (attributes 0, no suggestions): numbers (any token with a digit),
// URLs, e-mail addresses, and tokens without a letter (emoji, symbols, punctuation, control
// characters).
//
// A typo's corrections keep the typed casing: for an all-capital word they are searched for
// its lower-case form and given in capitals, for a word with an initial capital at a sentence
// start they are searched for the word with that letter lowered and given with an initial
// capital, unless the request's casingMode asks for a casing of its own. The attributes are
// those of Android's SuggestionsInfo: 1 in the dictionary, 2 looks like a typo, 4 has
// recommended suggestions, set with 2 when the first correction is eligible for auto-commit:
// with the ranking on, a correction whose posterior reaches autoCommitPosterior
// (docs/ranking.md); with the ranking off no correction is, so the bit is never set.
//
// Locking: every word is checked under the session's shared lock, as spell is, one word at a
// time (a long text does not keep the lock from training for its whole length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/latin/latin_nlp_session.hpp"
#include "nlp/latin/spelling_result.hpp"
#include "nlp/latin/suggestion_request_flags.hpp"

namespace zyn::nlp {

// What a token is for the spell check; only words are checked.
enum class TextTokenKind : int32_t {
    word = 0,
    number = 1,        // holds a digit: 42, 10:30, 2nd, 3-day
    url = 2,           // holds "://", or starts with "www." or "mailto:"
    emailAddress = 3,  // name@host.domain
    symbols = 4,       // no letter at all: emoji, symbols, punctuation, control characters
};

// The kind of one token (brackets, quotes and punctuation around a URL or an e-mail address
// are ignored).
TextTokenKind classifyTextToken(std::string_view token);

// Where a word stands in its sentence: an initial capital is valid at a sentence start.
enum class WordPosition : int32_t {
    unknown = 0,        // a word checked on its own: it may start a sentence
    sentenceStart = 1,  // the first word of a sentence
    inSentence = 2,     // after another word of the same sentence
};

struct TextSpellCheckOptions {
    // Only the word as typed counts: no initial-capital or all-capital forms of held words
    // (possessives, acronyms and compounds still count).
    bool exactCase = false;
    // An initial capital is valid in any position, as in titles and headings (what most
    // desktop spell checkers do); off, only where a sentence starts.
    bool initialCapitalAnywhere = false;
};

// Checks one word of running text after `previousWords` (oldest first, the words before it in
// its sentence: the context of the corrections). The empty word gives attributes 0.
SpellingResult spellTextWord(const LatinNlpSession& session, const std::string& word,
                             const std::vector<std::string>& previousWords, WordPosition position,
                             const SuggestionRequestFlags& flags, const TextSpellCheckOptions& options = {});

// One checked word of a text.
struct TextWordSpelling {
    // Where the word is: in UTF-8 bytes of the text, and in UTF-16 code units (the indices of
    // a Java or Android string holding the same text).
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t utf16Offset = 0;
    std::size_t utf16Length = 0;
    // The word's bytes as they stand in the text.
    std::string word;
    // The first word of its sentence (sentences as the primary locale's sentence breaks find
    // them).
    bool sentenceStart = false;
    SpellingResult result;
};

// Splits `text` into words and checks each as spellTextWord does, with its position in its
// sentence and the words before it in the sentence as context. Words are found at the primary
// locale's word boundaries within space-delimited tokens; words joined by a hyphen stay one
// word ("well-known"); URLs and e-mail addresses (whole tokens), numbers, punctuation, emoji
// and symbols are left out. Ill-formed UTF-8 counts as one U+FFFD per ill-formed sequence.
std::vector<TextWordSpelling> spellText(const LatinNlpSession& session, const std::string& text,
                                        const SuggestionRequestFlags& flags, const TextSpellCheckOptions& options = {});

}  // namespace zyn::nlp
