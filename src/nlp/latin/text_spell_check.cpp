#include "nlp/storage/storage_view.hpp"
#include "nlp/latin/text_spell_check.hpp"
#include "nlp/learning/word_trust.hpp"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "nlp/core/algorithms.hpp"
#include "nlp/latin/session_lock_access.hpp"
#include "nlp/prediction/prediction_wrapper.hpp"
#include "nlp/prediction/suggestion_results.hpp"
#include "str/str.hpp"

namespace zyn::nlp {

namespace {

// One code point of UTF-8 text at byte `at`: ill-formed sequences (each maximal ill-formed
// part, as ICU's conversions count them) as U+FFFD. A code point has at most four bytes, so
// the decoder is handed no more, whatever the length of the text.
struct CodePoint {
    UChar32 c;
    std::size_t size;
};

CodePoint codePointAt(std::string_view text, std::size_t at) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + at);
    const auto window = static_cast<int32_t>(std::min<std::size_t>(4, text.size() - at));
    int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, length, window, c);
    return {c < 0 ? 0xFFFD : c, static_cast<std::size_t>(length)};
}

template <class Visit>
void forEachCodePoint(std::string_view text, Visit&& visit) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint point = codePointAt(text, at);
        visit(point.c);
        at += point.size;
    }
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The token without the brackets, quotes and punctuation around it.
std::string_view withoutSurroundings(std::string_view token) {
    constexpr std::string_view around = "([{<\"'.,;:!?>}])";
    while (!token.empty() && around.find(token.front()) != std::string_view::npos) token.remove_prefix(1);
    while (!token.empty() && around.find(token.back()) != std::string_view::npos) token.remove_suffix(1);
    return token;
}

bool isUrl(std::string_view token) {
    return token.find("://") != std::string_view::npos || startsWithIgnoringAsciiCase(token, "www.") ||
           startsWithIgnoringAsciiCase(token, "mailto:");
}

// name@host.domain: something before the @, and a dot after it with something on both sides.
bool isEmailAddress(std::string_view token) {
    const auto at = token.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    const auto dot = token.find('.', at + 1);
    return dot != std::string_view::npos && dot > at + 1 && dot + 1 < token.size();
}

bool hasDigit(const icu::UnicodeString& text) {
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (u_isdigit(c)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

// --- Case forms -------------------------------------------------------------------------------

enum class CaseShape {
    noCapitals,      // hello, 日本
    initialCapital,  // Hello, IPhone: the first cased letter is a capital, and a small one follows
    allCapitals,     // HELLO, I
    mixed,           // iPhone, heLLo
};

bool isCapital(UChar32 c) { return u_isupper(c) || u_istitle(c); }

CaseShape caseShapeOf(std::string_view word) {
    // A possessive's small s does not make a word in capitals mixed ("ÉCOLE's").
    for (const std::string_view possessive : {std::string_view("'s"), std::string_view("\u2019s")}) {
        if (word.size() > possessive.size() && word.substr(word.size() - possessive.size()) == possessive) {
            word.remove_suffix(possessive.size());
            break;
        }
    }
    bool seenCased = false, firstIsCapital = false;
    std::size_t capitals = 0, smalls = 0;
    forEachCodePoint(word, [&](UChar32 c) {
        const bool capital = isCapital(c);
        const bool small = !capital && u_islower(c);
        if (!capital && !small) return;
        if (!seenCased) firstIsCapital = capital;
        seenCased = true;
        capitals += capital ? 1 : 0;
        smalls += small ? 1 : 0;
    });
    if (capitals == 0) return CaseShape::noCapitals;
    if (smalls == 0) return CaseShape::allCapitals;
    return firstIsCapital ? CaseShape::initialCapital : CaseShape::mixed;
}

// `word` with its first cased letter mapped by `map` (a simple, one-code-point case mapping:
// u_tolower, u_totitle).
std::string withFirstCasedLetter(const std::string& word, UChar32 (*map)(UChar32)) {
    for (std::size_t at = 0; at < word.size();) {
        const CodePoint point = codePointAt(word, at);
        if (u_hasBinaryProperty(point.c, UCHAR_CASED)) {
            const UChar32 mapped = map(point.c);
            if (mapped == point.c) return word;
            std::string out = word.substr(0, at);
            icu::UnicodeString(mapped).toUTF8String(out);
            out.append(word, at + point.size, std::string::npos);
            return out;
        }
        at += point.size;
    }
    return word;
}

// --- Running-text forms -----------------------------------------------------------------------

enum class Match {
    exact,         // the clusters as they are, byte for byte
    ignoringCase,  // each cluster in its lower- or upper-case form (an all-capital word)
};

// Where words are looked up: the session's trie and its mapped dictionaries' images.
struct Holders {
    TrieNode<>* root;
    std::vector<const DictionaryImage*> images;
    // Learned words without the evidence are not held (learning key "evidence"); none when
    // every held word is.
    std::optional<learning::WordTrust> trust;
};

// True when a dictionary holds `text` with a record of any kind (as spell finds a word).
bool isHeld(const Holders& holders, std::string_view text, Match match) {
    if (text.empty()) return false;
    UniString clusters;
    if (!str::toUniStringAtMost(std::string(text), LatinNlpSession::maxWordClusters, clusters, "")) return false;
    if (match == Match::exact) {
        if (!storage::heldAnywhere(holders.root, holders.images, clusters)) return false;
        return !holders.trust || !holders.trust->isUntrusted(clusters);
    }
    return storage::heldAnywhereIgnoringCase(holders.root, holders.images, clusters);
}

// Two or more ASCII capitals and nothing else: an acronym (JEDEC), which running text uses
// freely and no word list holds.
bool isAcronym(std::string_view word) {
    if (word.size() < 2) return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A held word or acronym, or a possessive of one ("Smith's", "players'"); with an all-capital
// word the possessive's s may be a capital too ("SMITH'S").
bool isWordOrPossessive(const Holders& root, std::string_view word, Match match) {
    if (isHeld(root, word, match) || isAcronym(word)) return true;
    for (const std::string_view apostrophe : {std::string_view("'"), std::string_view("\u2019")}) {
        for (const char s : {'s', 'S'}) {
            if (s == 'S' && match == Match::exact) continue;
            const std::string possessive = std::string(apostrophe) + s;
            if (endsWith(word, possessive)) {
                const std::string_view stem = word.substr(0, word.size() - possessive.size());
                if (isHeld(root, stem, match) || isAcronym(stem)) return true;
            }
            const std::string plural = s + std::string(apostrophe);
            if (endsWith(word, plural) && isHeld(root, word.substr(0, word.size() - apostrophe.size()), match)) return true;
        }
    }
    return false;
}

// What running text accepts: a word or possessive, or hyphen-joined parts that each are one.
bool isRunningTextForm(const Holders& root, std::string_view word, Match match) {
    if (word.empty()) return false;
    if (isWordOrPossessive(root, word, match)) return true;
    if (word.find('-') == std::string_view::npos) return false;
    for (std::size_t from = 0;;) {
        const std::size_t hyphen = word.find('-', from);
        const std::string_view part =
            word.substr(from, hyphen == std::string_view::npos ? std::string_view::npos : hyphen - from);
        if (part.empty() || !isWordOrPossessive(root, part, match)) return false;
        if (hyphen == std::string_view::npos) return true;
        from = hyphen + 1;
    }
}

// For a word of more than maxWordClusters clusters: its exact clusters lead to a record.
bool isLongWordHeld(const Holders& holders, const std::string& word) {
    return storage::longWordHeldAnywhere(holders.root, holders.images, word);
}

// --- The check --------------------------------------------------------------------------------

// Checks a word that holds a letter and is no number, URL or e-mail address. The caller holds
// the session's shared lock.
SpellingResult checkWord(const LatinNlpSession& session, const std::string& typedWord,
                         const std::vector<std::string>& typedPrevious, WordPosition position,
                         const SuggestionRequestFlags& flags, const TextSpellCheckOptions& options) {
    // As spell reads them: a typographic apostrophe as the straight one when configured so.
    const bool normalize = session.config.normalizeApostrophes;
    const std::string word = normalize ? LatinNlpSession::normalizeApostrophes(typedWord) : typedWord;
    std::vector<std::string> normalizedPrevious;
    if (normalize) {
        normalizedPrevious.reserve(typedPrevious.size());
        for (const std::string& previous : typedPrevious) {
            normalizedPrevious.push_back(LatinNlpSession::normalizeApostrophes(previous));
        }
    }
    const std::vector<std::string>& previousWords = normalize ? normalizedPrevious : typedPrevious;
    const Holders root{session.state.root.get(), storage::imagesOf(session.state.dictionaries),
                       learning::wordTrustOf(session.config.learning, session.state.root.get(), session.state.dictionaries)};

    UniString clusters;
    if (!str::toUniStringAtMost(word, LatinNlpSession::maxWordClusters, clusters, "")) {
        // Pasted text rather than a word: checked exactly, never corrected (as spell does).
        return isLongWordHeld(root, word) ? SpellingResult::validWord() : SpellingResult::typo({}, false);
    }

    const CaseShape shape = caseShapeOf(word);
    const bool initialCapitalValid =
        !options.exactCase && shape == CaseShape::initialCapital &&
        (options.initialCapitalAnywhere || position != WordPosition::inSentence);
    const bool allCapitalsValid = !options.exactCase && shape == CaseShape::allCapitals;
    if (isRunningTextForm(root, word, Match::exact)) return SpellingResult::validWord();
    if (allCapitalsValid && isRunningTextForm(root, word, Match::ignoringCase)) return SpellingResult::validWord();
    std::string searched = word;
    if (initialCapitalValid) {
        searched = withFirstCasedLetter(word, u_tolower);
        if (isRunningTextForm(root, searched, Match::exact)) return SpellingResult::validWord();
    } else if (allCapitalsValid) {
        str::lowercase(searched);
    }

    // The corrections of the form the word would have in a dictionary, given the typed
    // casing back (unless the request asks for a casing of its own).
    const bool requestCasing = flags.casingUpper() || flags.casingTitle();
    const auto recased = [&](std::string text) {
        if (requestCasing) return text;
        if (allCapitalsValid) {
            str::uppercase(text);
        } else if (initialCapitalValid) {
            text = withFirstCasedLetter(text, u_totitle);
        }
        return text;
    };
    const std::vector<UniString> context =
        LatinNlpSession::buildRequestContext(previousWords, searched, static_cast<int>(flags.ngramLimit()));
    LatinPredictionWrapper wrapper(session.config, session.state);
    TransientSuggestionResults<TrieNode<>> collector;
    wrapper.predictWord(context, flags, LatinFuzzySearchType::CorrectionsOnly, collector);
    std::vector<std::unique_ptr<SuggestionCandidate>> candidates;
    algorithms::other::writeSuggestionResults(collector, candidates, flags);

    std::vector<std::string> suggestions;
    suggestions.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        std::string text = recased(candidate->text);
        // Two dictionary forms may come out the same once recased (the, The as THE).
        if (std::find(suggestions.begin(), suggestions.end(), text) == suggestions.end()) {
            suggestions.push_back(std::move(text));
        }
    }
    // Recommended: the first correction is one a keyboard would commit by itself.
    const bool recommended = !candidates.empty() && candidates.front()->isEligibleForAutoCommit;
    return SpellingResult::typo(suggestions, recommended);
}

// --- Splitting a text -------------------------------------------------------------------------

// A position in the text, in UTF-16 code units and in UTF-8 bytes; moves forward only.
struct Cursor {
    int32_t unit = 0;
    std::size_t byte = 0;

    void advanceTo(std::string_view text, int32_t target) {
        while (unit < target && byte < text.size()) {
            const CodePoint point = codePointAt(text, byte);
            unit += U16_LENGTH(point.c);
            byte += point.size;
        }
    }
};

// The text as UTF-16, each ill-formed UTF-8 sequence as one U+FFFD, as Cursor counts it.
icu::UnicodeString toUtf16(std::string_view text) {
    icu::UnicodeString out;
    forEachCodePoint(text, [&](UChar32 c) { out.append(c); });
    return out;
}

std::unique_ptr<icu::BreakIterator> makeIterator(bool sentences, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(sentences ? icu::BreakIterator::createSentenceInstance(locale, status)
                                                           : icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status)) iterator.reset();
    return iterator;
}

// A piece of a token, relative to the text: a word to check, or something word-like that is
// not checked (a number, a URL, an e-mail address) but still stands in its sentence.
struct Piece {
    int32_t start;
    int32_t end;
    bool checked;
};

// The pieces of one space-delimited token [start, end) of `text`, in order: the words at the
// word boundaries, those joined by a single hyphen kept together, and the numbers.
void splitToken(const icu::UnicodeString& text, int32_t start, int32_t end, icu::BreakIterator* words,
                std::vector<Piece>& pieces) {
    if (words == nullptr) {
        // No word break rules (no ICU data): the token is the word.
        pieces.push_back({start, end, true});
        return;
    }
    const icu::UnicodeString token = text.tempSubStringBetween(start, end);
    words->setText(token);
    // The end of the last word taken while a hyphen and another word may continue it.
    int32_t joinable = -1;
    int32_t from = words->first();
    for (int32_t next = words->next(); next != icu::BreakIterator::DONE; from = next, next = words->next()) {
        const icu::UnicodeString segment = token.tempSubStringBetween(from, next);
        const int32_t status = words->getRuleStatus();
        // Letters, kana and ideographs are words; numbers (100-199), spaces and punctuation
        // (0-99) are not, nor is anything with a digit.
        if (status < UBRK_WORD_LETTER || hasDigit(segment)) {
            const bool hyphen = next - from == 1 && (token[from] == u'-' || token[from] == u'\u2010');
            if (!(hyphen && joinable == from)) joinable = -1;
            if (status >= UBRK_WORD_NUMBER || hasDigit(segment)) pieces.push_back({start + from, start + next, false});
            continue;
        }
        if (joinable >= 0 && !pieces.empty() && pieces.back().checked) {
            pieces.back().end = start + next;
        } else {
            pieces.push_back({start + from, start + next, true});
        }
        joinable = next;
    }
}

}  // namespace

TextTokenKind classifyTextToken(std::string_view token) {
    const std::string_view core = withoutSurroundings(token);
    if (isUrl(core)) return TextTokenKind::url;
    if (isEmailAddress(core)) return TextTokenKind::emailAddress;
    bool digit = false, letter = false;
    forEachCodePoint(token, [&](UChar32 c) {
        digit = digit || u_isdigit(c);
        letter = letter || u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
    });
    if (digit) return TextTokenKind::number;
    return letter ? TextTokenKind::word : TextTokenKind::symbols;
}

SpellingResult spellTextWord(const LatinNlpSession& session, const std::string& word,
                             const std::vector<std::string>& previousWords, WordPosition position,
                             const SuggestionRequestFlags& flags, const TextSpellCheckOptions& options) {
    if (word.empty() || classifyTextToken(word) != TextTokenKind::word) return SpellingResult::unspecified();
    return SessionLockAccess::read(session,
                                   [&] { return checkWord(session, word, previousWords, position, flags, options); });
}

std::vector<TextWordSpelling> spellText(const LatinNlpSession& session, const std::string& text,
                                        const SuggestionRequestFlags& flags, const TextSpellCheckOptions& options) {
    std::vector<TextWordSpelling> out;
    if (text.empty()) return out;
    const icu::Locale locale = SessionLockAccess::read(session, [&] { return session.config.primaryLocale; });
    const icu::UnicodeString units = toUtf16(text);
    const std::unique_ptr<icu::BreakIterator> words = makeIterator(false, locale);
    const std::unique_ptr<icu::BreakIterator> sentences = makeIterator(true, locale);
    if (sentences) sentences->setText(units);

    // The sentence being read: [sentenceBegin, sentenceEnd), whether a word-like piece stood in
    // it yet, and its checked words so far (the context of the next).
    int32_t sentenceEnd = sentences ? sentences->first() : 0;
    bool sentenceHasWord = false;
    std::vector<std::string> previous;
    const auto enterSentenceOf = [&](int32_t position) {
        if (!sentences) return;
        while (sentenceEnd != icu::BreakIterator::DONE && position >= sentenceEnd) {
            sentenceEnd = sentences->next();
            sentenceHasWord = false;
            previous.clear();
        }
    };
    // Enough context for the highest n-gram level of a request.
    constexpr std::size_t contextWords = 15;

    Cursor cursor;
    std::vector<Piece> pieces;
    const int32_t length = units.length();
    for (int32_t at = 0; at < length;) {
        UChar32 c = units.char32At(at);
        if (u_isUWhiteSpace(c)) {
            at += U16_LENGTH(c);
            continue;
        }
        const int32_t tokenStart = at;
        while (at < length && !u_isUWhiteSpace(c = units.char32At(at))) at += U16_LENGTH(c);
        cursor.advanceTo(text, tokenStart);
        Cursor tokenEnd = cursor;
        tokenEnd.advanceTo(text, at);
        const std::string_view token(text.data() + cursor.byte, tokenEnd.byte - cursor.byte);

        pieces.clear();
        const TextTokenKind kind = classifyTextToken(token);
        if (kind == TextTokenKind::url || kind == TextTokenKind::emailAddress) {
            pieces.push_back({tokenStart, at, false});
        } else {
            splitToken(units, tokenStart, at, words.get(), pieces);
        }
        for (const Piece& piece : pieces) {
            enterSentenceOf(piece.start);
            const bool sentenceStart = !sentenceHasWord;
            sentenceHasWord = true;
            if (!piece.checked) continue;
            cursor.advanceTo(text, piece.start);
            Cursor end = cursor;
            end.advanceTo(text, piece.end);
            TextWordSpelling& spelling = out.emplace_back();
            spelling.offset = cursor.byte;
            spelling.length = end.byte - cursor.byte;
            spelling.utf16Offset = static_cast<std::size_t>(piece.start);
            spelling.utf16Length = static_cast<std::size_t>(piece.end - piece.start);
            spelling.word.assign(text, spelling.offset, spelling.length);
            spelling.sentenceStart = sentenceStart;
            const WordPosition position = sentenceStart ? WordPosition::sentenceStart : WordPosition::inSentence;
            spelling.result = SessionLockAccess::read(
                session, [&] { return checkWord(session, spelling.word, previous, position, flags, options); });
            previous.push_back(spelling.word);
            if (previous.size() > contextWords) previous.erase(previous.begin());
        }
        cursor = tokenEnd;
    }
    return out;
}

}  // namespace zyn::nlp
