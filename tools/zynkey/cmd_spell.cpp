// zynkey spell: spell-checks running text (or one word per line with --words).
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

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
        "boundaries (words joined by a hyphen stay together); punctuation, numbers, URLs and e-mail\n"
        "addresses are not checked, and possessives, acronyms and hyphenated compounds of known\n"
        "words are valid (--words reads one word per line instead, each checked as it is). A word\n"
        "with an initial capital or in capitals that is not valid as typed is checked again in lower\n"
        "case, as a keyboard does.",
        [o, &commands] {
            SessionSetup setup = loadSession(commands.common());
            auto flags = makeFlags(o->limit, o->ngram, 0, false, false);
            const std::vector<std::string> none;
            auto check = [&](const std::string& word, bool runningText) {
                std::cout << spellLine(word, spellLikeHost(*setup.session, word, none, flags, o->exact, runningText)) << '\n';
            };
            if (!o->words.empty()) {
                for (const auto& word : o->words) check(word, false);
                return 0;
            }
            CheckedWords splitter(setup.session->config.primaryLocale);
            // Streaming: the answers of a line are flushed when the input would block.
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (o->oneWordPerLine) {
                    check(line, false);
                } else {
                    for (const auto& word : splitter.of(line)) check(word, true);
                }
                if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
            }
            std::cout.flush();
            return 0;
        });
    command.add_option("WORD", o->words, "words to check as given (default: read standard input)");
    addNumber(command, "limit", o->limit, 0, 255, "at most N suggestions per word, 0-255 (default 5)");
    addNumber(command, "ngram", o->ngram, 0, 15, "highest n-gram level; the words are checked without context (default 1)");
    command.add_flag("--exact", o->exact, "no lower-case retry: only the word as typed counts");
    command.add_flag("--words", o->oneWordPerLine, "standard input holds one word per line, each checked as it is");
}

}  // namespace zynkey_cli
