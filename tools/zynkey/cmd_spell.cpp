// zynkey spell: spell-checks running text (or one word per line with --words), lists the
// misspelled words (-l), or answers an editor through the ispell pipe protocol (-a).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include "cli.hpp"
#include "nlp/latin/text_spell_check.hpp"

namespace zynkey_cli {

namespace {

using zyn::nlp::SpellingResult;

bool isValid(const SpellingResult& result) { return (result.suggestionAttributes & SpellingResult::inTheDictionary) != 0; }
bool isTypo(const SpellingResult& result) { return (result.suggestionAttributes & SpellingResult::looksLikeTypo) != 0; }

std::string spellLine(const std::string& word, const SpellingResult& result) {
    const char* verdict = isValid(result) ? "valid" : isTypo(result) ? "typo" : "unspecified";
    return word + "\t" + verdict + "\t" + joined(result.suggestions, ",");
}

// Columns and ispell offsets count characters (Unicode code points), as editors and aspell
// count them; an ill-formed UTF-8 sequence counts as one character, as the library's spell
// check reads it. Walks forward from the last position, so a line costs its length once.
class CharacterCounter {
  public:
    explicit CharacterCounter(const std::string& text) : text_(text) {}
    std::size_t at(std::size_t byteOffset) {
        if (byteOffset < byte_) byte_ = characters_ = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
        const auto end = static_cast<int32_t>(std::min(byteOffset, text_.size()));
        auto at = static_cast<int32_t>(byte_);
        while (at < end) {
            UChar32 c;
            U8_NEXT(bytes, at, end, c);  // an ill-formed sequence is one step, as U+FFFD
            ++characters_;
        }
        byte_ = byteOffset;
        return characters_;
    }

  private:
    const std::string& text_;
    std::size_t byte_ = 0;
    std::size_t characters_ = 0;
};

// The word with its first letter as a capital (the rest as it is).
std::string withInitialCapital(const std::string& word) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(word);
    if (text.isEmpty()) return word;
    const UChar32 first = text.char32At(0);
    icu::UnicodeString result;
    result.append(u_totitle(first)).append(text, U16_LENGTH(first), INT32_MAX);
    std::string out;
    result.toUTF8String(out);
    return out;
}

std::string uppercased(std::string word) {
    zyn::str::uppercase(word);
    return word;
}

std::string trimmed(std::string text) {
    zyn::str::trim(text);
    return text;
}

// The ispell pipe protocol, as `aspell -a` speaks it (and Emacs' ispell and flyspell, among
// others, drive it): a version line first; then for every line of text one answer line per
// word and an empty line after them:
//   *                               a correct word
//   -                               a correct compound (words joined by hyphens, each known)
//   & WORD COUNT OFFSET: S1, S2...  a misspelling and its suggestions
//   # WORD OFFSET                   a misspelling without suggestions
// OFFSET counts characters from the start of the line as it was sent, a leading ^ included
// (aspell counts it; Emacs subtracts it). An empty line gets no answer at all, as from aspell
// (a line of spaces, or ^ alone, gets the empty line). A line that starts with one of the
// command characters is a command and gets no answer (unless it asks for one):
//   *WORD  &WORD  add WORD (&: in lower case) to the personal dictionary: it is valid from now on
//          and, with --save, # saves it into the user dictionary
//   @WORD  accept WORD (and its capitalised and all-capital forms) for this session only
//   #      save the personal dictionary (only with --save; otherwise nothing is written)
//   !  %   terse mode (no * and - lines) and back to verbose
//   ^TEXT  check TEXT, whatever its first character
//   ~  +  -    ignored (aspell's TeX and nroff modes: zynkey checks text only)
//   $$l  $$cr lang      print the language; $$pp, $$ps print the personal and the session
//                       words ("N: a, b"); $$ra, $$cs and other $$ commands are ignored
class IspellPipe {
  public:
    IspellPipe(SessionSetup& setup, const zyn::nlp::SuggestionRequestFlags& flags,
               const zyn::nlp::TextSpellCheckOptions& options, bool save)
        : setup_(setup), flags_(flags), options_(options), save_(save) {}

    static std::string banner() {
        return fmt::format("@(#) International Ispell Version 3.1.20 (but really zynkey {})", ZYNKEY_VERSION);
    }

    void line(const std::string& line) {
        if (line.empty()) return;  // aspell answers nothing here, not even the empty line
        const std::string rest = line.substr(1);
        switch (line[0]) {
            case '*': return addPersonal(trimmed(rest));
            case '&': return addPersonal(lowercased(trimmed(rest)));
            case '@': return acceptForSession(trimmed(rest));
            case '#': return savePersonal();
            case '!': terse_ = true; return;
            case '%': terse_ = false; return;
            case '^': return check(rest, 1);
            case '~':
            case '+':
            case '-': return;
            case '$':
                if (line.rfind("$$", 0) == 0) return extension(line.substr(2));
                return check(line, 0);
            default: return check(line, 0);
        }
    }

  private:
    void check(const std::string& text, std::size_t base) {
        CharacterCounter characters(text);
        for (const auto& word : zyn::nlp::spellText(*setup_.session, text, flags_, options_)) {
            const SpellingResult& result = word.result;
            if (isValid(result) || sessionWords_.count(word.word) != 0) {
                if (!terse_) std::cout << (isValid(result) && isCompound(word.word) ? "-" : "*") << '\n';
                continue;
            }
            if (!isTypo(result)) continue;  // not a word to check (the library leaves these out)
            const std::size_t offset = base + characters.at(word.offset);
            if (result.suggestions.empty()) {
                std::cout << fmt::format("# {} {}\n", word.word, offset);
            } else {
                std::cout << fmt::format("& {} {} {}: {}\n", word.word, result.suggestions.size(), offset,
                                         joined(result.suggestions, ", "));
            }
        }
        std::cout << '\n';
    }

    // A correct word with a hyphen that the session does not hold as a whole (in any case) was
    // found valid as a compound of its parts: aspell answers such a word with '-'.
    bool isCompound(const std::string& word) const {
        if (word.find('-') == std::string::npos) return false;
        const std::vector<std::string> none;
        for (const std::string& form : {word, lowercased(word)}) {
            if (isValid(setup_.session->spell(form, none, zyn::nlp::SuggestionRequestFlags(0)))) return false;
        }
        return true;
    }

    // The word is learnt into the user dictionary in memory: the spell check finds it from now
    // on, as it finds every word of the user dictionary. It is written only by # with --save.
    // Adding a word is choosing it explicitly: with the learning key "evidence" it is a word at
    // once, not only after repeated use.
    void addPersonal(const std::string& word) {
        if (word.empty()) return;
        setup_.trainChosen(0, {word}, 1, {0});
        if (std::find(personalWords_.begin(), personalWords_.end(), word) == personalWords_.end()) {
            personalWords_.push_back(word);
        }
        unsaved_ = true;
    }

    void acceptForSession(const std::string& word) {
        if (word.empty()) return;
        if (std::find(sessionList_.begin(), sessionList_.end(), word) == sessionList_.end()) sessionList_.push_back(word);
        for (const std::string& form : {word, withInitialCapital(word), uppercased(word)}) sessionWords_.insert(form);
    }

    void savePersonal() {
        if (!save_ || !unsaved_) return;
        try {
            setup_.save(0);
            unsaved_ = false;
        } catch (const std::exception& e) {
            // On the answer stream's side channel: an editor shows it as the checker's error.
            std::cout.flush();
            std::cerr << "zynkey: " << e.what() << std::endl;
        }
    }

    void extension(const std::string& command) {
        const auto list = [](const std::vector<std::string>& words) {
            return fmt::format("{}: {}\n", words.size(), joined(words, ", "));
        };
        UErrorCode status = U_ZERO_ERROR;
        const std::string language = setup_.session->config.primaryLocale.toLanguageTag<std::string>(status);
        if (command == "l" || trimmed(command) == "cr lang") {
            std::cout << language << '\n';
        } else if (command == "pp") {
            std::cout << list(personalWords_);
        } else if (command == "ps") {
            std::cout << list(sessionList_);
        }
    }

    SessionSetup& setup_;
    zyn::nlp::SuggestionRequestFlags flags_;
    zyn::nlp::TextSpellCheckOptions options_;
    bool save_ = false;
    bool terse_ = false;
    bool unsaved_ = false;
    std::vector<std::string> personalWords_;
    std::vector<std::string> sessionList_;
    std::set<std::string> sessionWords_;
};

// Reads standard input line by line, handing each line (without its line end) to `handle`
// with its 1-based number; the answers of a line are flushed when the input would block, so
// that a program waiting for them gets them.
template <typename Handle>
void eachInputLine(Handle&& handle) {
    std::string line;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        handle(line, number);
        if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
    }
    std::cout.flush();
}

}  // namespace

void addSpellCommand(Commands& commands) {
    struct Options {
        std::vector<std::string> words;
        int limit = 5;
        int ngram = 1;
        bool exact = false;
        bool oneWordPerLine = false;
        bool list = false;
        bool pipe = false;
        bool save = false;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "spell",
        "Spell-checks words, or running text from standard input.\n"
        "Checks each WORD given, or the text on standard input. For running text it prints one line\n"
        "per word, LINE:COLUMN<TAB>word<TAB>valid|typo|unspecified<TAB>suggestions joined by commas,\n"
        "where LINE counts from 1 and COLUMN is the word's first character on its line, counting\n"
        "characters (Unicode code points, not bytes) from 1. A WORD given as an argument prints\n"
        "word<TAB>verdict<TAB>suggestions.\n"
        "Running text: each line is split into words at the locale's word boundaries (words joined\n"
        "by a hyphen stay together); punctuation, numbers, URLs, e-mail addresses, emoji and symbols\n"
        "are not checked (--words reads one word per line instead, each checked as a whole; such a\n"
        "line prints unspecified). Possessives, acronyms and hyphenated compounds of known words are\n"
        "valid, and so are known words with an initial capital or in capitals, as a keyboard's spell\n"
        "checker finds them; the corrections of such a word keep its casing.\n"
        "-l prints only the misspelled words, one per line, as hunspell -l does.\n"
        "-a speaks the ispell pipe protocol as aspell -a does, for editors (Emacs' ispell and\n"
        "flyspell among them): a version line, then for each line of input * (correct), - (a correct\n"
        "compound), & WORD COUNT OFFSET: SUGGESTIONS or # WORD OFFSET, and an empty line. OFFSET\n"
        "counts characters from 0 at the start of the line, a leading ^ included; an empty line\n"
        "gets no answer, as from aspell. Commands: *WORD\n"
        "and &WORD add a word (&: in lower case) for the session, @WORD accepts it for the session,\n"
        "# saves the added words into the user dictionary only with --save, ! and % switch terse\n"
        "mode on and off, ^ checks the rest of the line, ~ + - are ignored, $$l names the language,\n"
        "$$pp and $$ps list the added and the accepted words. Nothing is written without --save.",
        [o, &commands] {
            if (o->pipe && !o->words.empty()) {
                throw UsageError(fmt::format("spell: -a reads standard input: give no WORD (got '{}')", o->words.front()));
            }
            SessionSetup setup =
                loadSession(commands.common(), o->save ? UserDictionaryUse::save : UserDictionaryUse::read);
            if (o->save && !setup.userDictionarySavable()) {
                throw Failure(fmt::format("spell: cannot --save: {}", setup.userDictionaryUnsaved));
            }
            auto flags = makeFlags(o->limit, o->ngram, 0, false, false);
            const std::vector<std::string> none;
            // As desktop spell checkers do, a known word with an initial capital is valid
            // anywhere in a line (titles, headings), not only where a sentence starts.
            zyn::nlp::TextSpellCheckOptions options;
            options.exactCase = o->exact;
            options.initialCapitalAnywhere = true;
            const auto checkWord = [&](const std::string& word) {
                return zyn::nlp::spellTextWord(*setup.session, word, none, zyn::nlp::WordPosition::unknown, flags, options);
            };

            if (o->pipe) {
                IspellPipe pipe(setup, flags, options, o->save);
                std::cout << IspellPipe::banner() << std::endl;
                eachInputLine([&](const std::string& line, std::size_t) { pipe.line(line); });
                return 0;
            }
            if (!o->words.empty()) {
                for (const auto& word : o->words) {
                    const auto result = checkWord(word);
                    if (!o->list) {
                        std::cout << spellLine(word, result) << '\n';
                    } else if (isTypo(result)) {
                        std::cout << word << '\n';
                    }
                }
                return 0;
            }
            eachInputLine([&](const std::string& line, std::size_t number) {
                if (o->oneWordPerLine) {
                    const auto result = checkWord(line);
                    if (!o->list) {
                        std::cout << number << ":1\t" << spellLine(line, result) << '\n';
                    } else if (isTypo(result)) {
                        std::cout << line << '\n';
                    }
                    return;
                }
                CharacterCounter characters(line);
                for (const auto& word : zyn::nlp::spellText(*setup.session, line, flags, options)) {
                    if (!o->list) {
                        std::cout << number << ':' << characters.at(word.offset) + 1 << '\t'
                                  << spellLine(word.word, word.result) << '\n';
                    } else if (isTypo(word.result)) {
                        std::cout << word.word << '\n';
                    }
                }
            });
            return 0;
        });
    command.add_option("WORD", o->words, "words to check as given (default: read standard input)");
    addNumber(command, "limit", o->limit, 0, 255, "at most N suggestions per word, 0-255 (default 5)");
    addNumber(command, "ngram", o->ngram, 0, 15, "highest n-gram level; in running text the words before a word in its sentence are its context (default 1)");
    command.add_flag("--exact", o->exact, "only the case as typed counts: no initial-capital or all-capital forms of known words");
    auto* words = command.add_flag("--words", o->oneWordPerLine, "standard input holds one word per line, each checked as it is");
    auto* list = command.add_flag("-l", o->list, "print only the misspelled words, one per line (as hunspell -l)");
    auto* pipe = command.add_flag("-a", o->pipe, "speak the ispell pipe protocol on standard input and output (as aspell -a)");
    pipe->excludes(words)->excludes(list);
    command.add_flag("--save", o->save, "with -a: let # save the words added with * and & into the user dictionary")
        ->needs(pipe);
}

}  // namespace zynkey_cli
