// zynkey spell: spell-checks running text (or one word per line with --words).
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"
#include "nlp/latin/text_spell_check.hpp"

namespace zynkey_cli {

namespace {

std::string spellLine(const std::string& word, const zyn::nlp::SpellingResult& result) {
    using zyn::nlp::SpellingResult;
    const char* verdict = (result.suggestionAttributes & SpellingResult::inTheDictionary) != 0 ? "valid"
                          : (result.suggestionAttributes & SpellingResult::looksLikeTypo) != 0 ? "typo"
                                                                                                : "unspecified";
    return word + "\t" + verdict + "\t" + joined(result.suggestions, ",");
}

}  // namespace

void addSpellCommand(Commands& commands) {
    struct Options {
        std::vector<std::string> words;
        int limit = 5;
        int ngram = 1;
        bool exact = false;
        bool oneWordPerLine = false;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "spell",
        "Spell-checks words, or running text from standard input.\n"
        "Checks each WORD given, or the text on standard input, and prints one line per word:\n"
        "word<TAB>valid|typo|unspecified<TAB>suggestions joined by commas.\n"
        "Standard input is running text: each line is split into words at the locale's word\n"
        "boundaries (words joined by a hyphen stay together); punctuation, numbers, URLs, e-mail\n"
        "addresses, emoji and symbols are not checked (--words reads one word per line instead, each\n"
        "checked as a whole; such a line prints unspecified). Possessives, acronyms and hyphenated\n"
        "compounds of known words are valid, and so are known words with an initial capital or in\n"
        "capitals, as a keyboard's spell checker finds them; the corrections of such a word keep its\n"
        "casing.",
        [o, &commands] {
            SessionSetup setup = loadSession(commands.common());
            auto flags = makeFlags(o->limit, o->ngram, 0, false, false);
            const std::vector<std::string> none;
            // As desktop spell checkers do, a known word with an initial capital is valid
            // anywhere in a line (titles, headings), not only where a sentence starts.
            zyn::nlp::TextSpellCheckOptions options;
            options.exactCase = o->exact;
            options.initialCapitalAnywhere = true;
            auto check = [&](const std::string& word) {
                const auto result =
                    zyn::nlp::spellTextWord(*setup.session, word, none, zyn::nlp::WordPosition::unknown, flags, options);
                std::cout << spellLine(word, result) << '\n';
            };
            if (!o->words.empty()) {
                for (const auto& word : o->words) check(word);
                return 0;
            }
            // Streaming: the answers of a line are flushed when the input would block.
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (o->oneWordPerLine) {
                    check(line);
                } else {
                    for (const auto& word : zyn::nlp::spellText(*setup.session, line, flags, options)) {
                        std::cout << spellLine(word.word, word.result) << '\n';
                    }
                }
                if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
            }
            std::cout.flush();
            return 0;
        });
    command.add_option("WORD", o->words, "words to check as given (default: read standard input)");
    addNumber(command, "limit", o->limit, 0, 255, "at most N suggestions per word, 0-255 (default 5)");
    addNumber(command, "ngram", o->ngram, 0, 15, "highest n-gram level; in running text the words before a word in its sentence are its context (default 1)");
    command.add_flag("--exact", o->exact, "only the case as typed counts: no initial-capital or all-capital forms of known words");
    command.add_flag("--words", o->oneWordPerLine, "standard input holds one word per line, each checked as it is");
}

}  // namespace zynkey_cli
