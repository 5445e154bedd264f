// zynkey suggest and zynkey spell.
#include <chrono>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

// Answers one-shot queries against a loaded session and prints tab-separated text, or JSON on
// request for suggestions. Both entry points parse their options against a definition table,
// return early for help, and check numbers and modes before the session is loaded, so a bad option
// fails early. The options are then packed into request flags and passed on with the words.
// Neither path records or saves a change to the user dictionary.
const CommandDefinition suggestCommand{
    "suggest",
    "[options] WORD",
    "Prints the suggestions for WORD, one per line as text<TAB>confidence, best first.\n"
    "An empty WORD (\"\") asks for next-word predictions after --context.",
    {
        {"context", "TEXT", "the words before WORD (default: none)"},
        {"limit", "N", "at most N suggestions, 0-255 (default 8)"},
        {"ngram", "N", "highest n-gram level, the typed word included, 0-15 (default 3)"},
        {"casing", "MODE", "as-is, title or upper (default as-is)"},
        {"allow-offensive", "", "also suggest words marked possibly offensive"},
        {"allow-hidden", "", "also suggest words marked hidden"},
        {"json", "", "print a JSON array of suggestion candidates instead"},
    }};

const CommandDefinition spellCommand{
    "spell",
    "[options] [WORD...]",
    "Checks each WORD, or each line of standard input when no WORD is given, and prints\n"
    "word<TAB>valid|typo|unspecified<TAB>suggestions joined by commas.\n"
    "A word with an initial capital or in capitals that is not valid as typed is checked\n"
    "again in lower case, as a keyboard does.",
    {
        {"limit", "N", "at most N suggestions per word, 0-255 (default 5)"},
        {"ngram", "N", "highest n-gram level; the words are checked without context (default 1)"},
        {"exact", "", "no lower-case retry: only the word as typed counts"},
    }};

// Maps the option's text to the number that makeFlags takes; a missing option counts as as-is and
// gives 0. The match is exact, so "Title" throws a UsageError just as an unknown word does.
int casingMode(const Args& args) {
    const std::string casing = args.get("casing", "as-is");
    if (casing == "as-is") return 0;
    if (casing == "title") return 1;
    if (casing == "upper") return 12;
    throw UsageError(fmt::format("suggest: --casing must be as-is, title or upper, not '{}'", casing));
}

// The dictionary bit is tested before the typo bit, so a result with both set prints valid; with
// neither set it prints unspecified.
std::string spellLine(const std::string& word, const zyn::nlp::SpellingResult& result) {
    using zyn::nlp::SpellingResult;
    const char* verdict = (result.suggestionAttributes & SpellingResult::inTheDictionary) != 0 ? "valid"
                          : (result.suggestionAttributes & SpellingResult::looksLikeTypo) != 0 ? "typo"
                                                                                                : "unspecified";
    return word + "\t" + verdict + "\t" + joined(result.suggestions, ",");
}

}  // namespace

int runSuggest(const std::vector<std::string>& argv) {
    Args args(suggestCommand, argv);
    if (args.help) {
        std::cout << helpText(suggestCommand);
        return 0;
    }
    // An empty argument still counts as a positional, so "" passes this check and reaches suggest
    // as an empty word, while leaving WORD out is an error.
    if (args.positional.size() != 1) throw UsageError("suggest: needs exactly one WORD (\"\" for next-word predictions)");
    const int limit = args.getInt("limit", 8, 0, 255);
    const int ngram = args.getInt("ngram", 3, 0, 15);
    const int casing = casingMode(args);
    initIcu(args);
    SessionSetup setup = loadSession(args);
    // Needs the loaded session, because the context is split by the rules of its primary locale.
    const std::vector<std::string> context = splitWords(args.get("context"), setup.session->config.primaryLocale);
    auto flags = makeFlags(limit, ngram, casing, args.has("allow-offensive"), args.has("allow-hidden"));
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    setup.session->suggest(args.positional[0], context, flags, results);
    if (args.has("json")) {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& candidate : results) array.push_back(*candidate);
        std::cout << array.dump(2) << "\n";
    } else {
        for (const auto& candidate : results) std::cout << fmt::format("{}\t{:.6f}\n", candidate->text, candidate->confidence);
    }
    return 0;
}

int runSpell(const std::vector<std::string>& argv) {
    Args args(spellCommand, argv);
    if (args.help) {
        std::cout << helpText(spellCommand);
        return 0;
    }
    const int limit = args.getInt("limit", 5, 0, 255);
    const int ngram = args.getInt("ngram", 1, 0, 15);
    const bool exact = args.has("exact");
    initIcu(args);
    SessionSetup setup = loadSession(args);
    // Casing 0 is the as-is mode; offensive and hidden words stay out because this command has no
    // options for them.
    auto flags = makeFlags(limit, ngram, 0, false, false);
    const std::vector<std::string> none;
    auto check = [&](const std::string& word) {
        std::cout << spellLine(word, spellLikeHost(*setup.session, word, none, flags, exact)) << '\n';
    };
    // Words on the command line take precedence: standard input is then not read at all.
    if (!args.positional.empty()) {
        for (const auto& word : args.positional) check(word);
        return 0;
    }
    // Streaming: one answer per input line, flushed when the input would block.
    std::string line;
    while (std::getline(std::cin, line)) {
        // Drops the carriage return of CRLF input, which would otherwise be checked as part of the
        // word. Blank lines are checked too, so output lines stay in step with input lines.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        check(line);
        // A caller that sends one word and waits for its answer would hang if that answer stayed
        // in the output buffer; while more input is already buffered, flushing can wait.
        if (std::cin.rdbuf()->in_avail() == 0) std::cout.flush();
    }
    std::cout.flush();
    return 0;
}

}  // namespace zynkey_cli
