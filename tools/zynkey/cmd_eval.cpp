// zynkey eval misspellings|valid|nextword: quality figures of a configuration on word lists.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "cli.hpp"
#include "nlp/latin/running_text.hpp"

namespace zynkey_cli {

namespace {

const CommandDefinition misspellingsCommand{
    "eval misspellings",
    "[options] FILE.tsv",
    "Spell-checks each misspelling of lines misspelling<TAB>correction as 'zynkey spell' does\n"
    "and prints the top-1, top-3 and top-5 accuracy of the suggestions (compared with the\n"
    "correction ignoring case) and the share flagged.",
    {
        {"limit", "N", "suggestions asked for per word, at least 5 (default 5)"},
        {"exact", "", "no lower-case retry of capitalised words"},
        {"misses", "", "also print each misspelling whose correction is not first"},
    }};
const CommandDefinition validCommand{
    "eval valid",
    "[options] FILE",
    "Spell-checks each word (one per line) and prints the share flagged as typos.",
    {
        {"exact", "", "no lower-case retry of capitalised words"},
        {"misses", "", "also print each flagged word"},
        {"running", "", "check as running text: possessives and hyphenated compounds of words pass"},
        {"autocommit", "", "also count the words that 'suggest' would auto-commit to another word"},
    }};
const CommandDefinition nextwordCommand{
    "eval nextword",
    "[options] FILE",
    "For sentences of space-separated words, one per line: top-3 next-word accuracy with an empty\n"
    "typed word, and keystroke savings when a suggestion from the top 3 is tapped as soon as it\n"
    "shows the intended word (a tap also types the space). Words compare ignoring case.",
    {
        {"ngram", "N", "highest n-gram level (default 3)"},
        {"max-sentences", "N", "use only the first N sentences (default: all)"},
    }};

const CommandDefinition typosCommand{
    "eval typos",
    "[options] FILE.tsv",
    "For lines typo<TAB>intended<TAB>previous word 1<TAB>previous word 2 (previous word 1 the\n"
    "one right before; empty at a sentence start): top-1 and top-3 accuracy of 'suggest' with\n"
    "the previous words (or of 'spell' with --spell), compared ignoring case, the share of\n"
    "typos accepted as words, and how often the first suggestion is marked for auto-commit\n"
    "(and of those, how often wrongly).",
    {
        {"ngram", "N", "highest n-gram level (default 3)"},
        {"no-context", "", "leave the previous words out"},
        {"spell", "", "measure 'spell' instead of 'suggest'"},
        {"misses", "", "also print each typo whose intended word is not first"},
    }};

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a == b || lowercased(a) == lowercased(b);
}

std::vector<std::string> readLines(const std::string& path) {
    std::istringstream in(readFileOrStdin(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string percent(std::size_t part, std::size_t whole) {
    return fmt::format("{:.2f}%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 99th percentile of the call times (0 without calls).
double percentile99(std::vector<double> times) {
    if (times.empty()) return 0.0;
    const std::size_t k = std::min(times.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(times.size())));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
    return times[k];
}

int evalMisspellings(const std::vector<std::string>& argv) {
    Args args(misspellingsCommand, argv);
    if (args.help) {
        std::cout << helpText(misspellingsCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("eval misspellings: needs one FILE.tsv");
    const int limit = args.getInt("limit", 5, 5, 255);
    initIcu(args);
    const std::string path = args.positional[0];
    const auto lines = readLines(path);
    SessionSetup setup = loadSession(args);
    auto flags = makeFlags(limit, 1, 0, false, false);
    std::size_t total = 0, top1 = 0, top3 = 0, top5 = 0, flagged = 0;
    double ms = 0;
    const std::vector<std::string> none;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        auto tab = lines[i].find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == lines[i].size()) {
            throw Failure(fmt::format("{}:{}: expected misspelling<TAB>correction", path, i + 1));
        }
        const std::string typed = lines[i].substr(0, tab);
        const std::string correction = lines[i].substr(tab + 1);
        auto start = Clock::now();
        auto result = spellLikeHost(*setup.session, typed, none, flags, args.has("exact"));
        ms += msSince(start);
        ++total;
        if ((result.suggestionAttributes & zyn::nlp::SpellingResult::looksLikeTypo) != 0) ++flagged;
        std::size_t rank = 0;
        while (rank < result.suggestions.size() && !sameIgnoringCase(result.suggestions[rank], correction)) ++rank;
        const bool found = rank < result.suggestions.size();
        if (found && rank < 1) ++top1;
        if (found && rank < 3) ++top3;
        if (found && rank < 5) ++top5;
        if (args.has("misses") && !(found && rank == 0)) {
            std::cout << fmt::format("miss\t{}\t{}\t{}\n", typed, correction, joined(result.suggestions, ","));
        }
    }
    std::cout << fmt::format("misspellings\t{}\ntop-1\t{}\ntop-3\t{}\ntop-5\t{}\nflagged\t{}\nms/word\t{:.3f}\n", total,
                             percent(top1, total), percent(top3, total), percent(top5, total), percent(flagged, total),
                             total == 0 ? 0.0 : ms / static_cast<double>(total));
    return 0;
}

// spellInText with the host's lower-case retry of a capitalised word, as spellLikeHost does.
zyn::nlp::SpellingResult spellInTextLikeHost(zyn::nlp::LatinNlpSession& session, const std::string& word,
                                             zyn::nlp::SuggestionRequestFlags flags, bool exact) {
    using zyn::nlp::SpellingResult;
    const std::vector<std::string> none;
    SpellingResult result = zyn::nlp::spellInText(session, word, none, flags);
    if (exact || (result.suggestionAttributes & SpellingResult::looksLikeTypo) == 0) return result;
    const std::string lower = lowercased(word);
    if (lower == word) return result;
    SpellingResult again = zyn::nlp::spellInText(session, lower, none, flags);
    return (again.suggestionAttributes & SpellingResult::inTheDictionary) != 0 ? again : result;
}

int evalValid(const std::vector<std::string>& argv) {
    Args args(validCommand, argv);
    if (args.help) {
        std::cout << helpText(validCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("eval valid: needs one FILE");
    initIcu(args);
    const auto lines = readLines(args.positional[0]);
    SessionSetup setup = loadSession(args);
    auto flags = makeFlags(5, 1, 0, false, false);
    const std::vector<std::string> none;
    std::size_t total = 0, flagged = 0, replaced = 0;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (const auto& word : lines) {
        if (word.empty()) continue;
        ++total;
        if (args.has("autocommit")) {
            setup.session->suggest(word, none, flags, results);
            if (!results.empty() && results[0]->isEligibleForAutoCommit && results[0]->text != word) {
                ++replaced;
                if (args.has("misses")) std::cout << fmt::format("replaced\t{}\t{}\n", word, results[0]->text);
            }
        }
        auto result = args.has("running") ? spellInTextLikeHost(*setup.session, word, flags, args.has("exact"))
                                          : spellLikeHost(*setup.session, word, none, flags, args.has("exact"));
        if ((result.suggestionAttributes & zyn::nlp::SpellingResult::looksLikeTypo) != 0) {
            ++flagged;
            if (args.has("misses")) std::cout << fmt::format("flagged\t{}\n", word);
        }
    }
    std::cout << fmt::format("words\t{}\nflagged\t{}\t{}\n", total, percent(flagged, total), flagged);
    if (args.has("autocommit")) std::cout << fmt::format("auto-commit replaced\t{}\t{}\n", percent(replaced, total), replaced);
    return 0;
}

bool inTop(const std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>>& results, const std::string& word,
           std::size_t k) {
    for (std::size_t i = 0; i < results.size() && i < k; ++i) {
        if (sameIgnoringCase(results[i]->text, word)) return true;
    }
    return false;
}

// The prefixes of a word by code point.
std::vector<std::string> prefixes(const std::string& word) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) out.push_back(word.substr(0, i));
    }
    return out;
}

int evalNextword(const std::vector<std::string>& argv) {
    Args args(nextwordCommand, argv);
    if (args.help) {
        std::cout << helpText(nextwordCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("eval nextword: needs one FILE");
    const int ngram = args.getInt("ngram", 3, 0, 15);
    const int maxSentences = args.getInt("max-sentences", 0, 0, 100000000);
    initIcu(args);
    const auto lines = readLines(args.positional[0]);
    SessionSetup setup = loadSession(args);
    auto flags = makeFlags(3, ngram, 0, false, false);
    std::size_t positions = 0, hits = 0, typedKeys = 0, fullKeys = 0, sentences = 0, calls = 0;
    double ms = 0;
    std::vector<double> times;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.empty()) continue;
        if (maxSentences > 0 && sentences == static_cast<std::size_t>(maxSentences)) break;
        ++sentences;
        std::vector<std::string> previous;
        for (const auto& word : words) {
            const auto pre = prefixes(word);
            const std::size_t length = pre.size();
            std::size_t keys = length + 1;  // the word and a space
            for (std::size_t p = 0; p < pre.size(); ++p) {
                auto start = Clock::now();
                setup.session->suggest(pre[p], previous, flags, results);
                times.push_back(msSince(start));
                ms += times.back();
                ++calls;
                bool found = inTop(results, word, 3);
                if (p == 0) {
                    ++positions;
                    if (found) ++hits;
                }
                if (found) {
                    keys = p + 1;  // p letters and the tap
                    break;
                }
            }
            typedKeys += keys;
            fullKeys += length + 1;
            previous.push_back(word);
        }
    }
    std::cout << fmt::format("sentences\t{}\nwords\t{}\nnext-word top-3\t{}\nkeystroke savings\t{}\nms/call\t{:.3f}\n"
                             "p99 ms/call\t{:.3f}\n",
                             sentences, positions, percent(hits, positions), percent(fullKeys - typedKeys, fullKeys),
                             calls == 0 ? 0.0 : ms / static_cast<double>(calls), percentile99(times));
    return 0;
}

int evalTypos(const std::vector<std::string>& argv) {
    Args args(typosCommand, argv);
    if (args.help) {
        std::cout << helpText(typosCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("eval typos: needs one FILE.tsv");
    const int ngram = args.getInt("ngram", 3, 0, 15);
    initIcu(args);
    const std::string path = args.positional[0];
    const auto lines = readLines(path);
    SessionSetup setup = loadSession(args);
    auto flags = makeFlags(5, ngram, 0, false, false);
    std::size_t total = 0, top1 = 0, top3 = 0, accepted = 0, autoCommits = 0, wrongCommits = 0;
    double ms = 0;
    std::vector<double> times;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = lines[i].find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(lines[i].substr(from, tab - from));
        }
        fields.push_back(lines[i].substr(from));
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            throw Failure(fmt::format("{}:{}: expected typo<TAB>intended[<TAB>previous 1<TAB>previous 2]", path, i + 1));
        }
        std::vector<std::string> previous;  // oldest first
        if (!args.has("no-context")) {
            if (fields.size() > 3 && !fields[3].empty()) previous.push_back(fields[3]);
            if (fields.size() > 2 && !fields[2].empty()) previous.push_back(fields[2]);
        }
        std::vector<std::string> texts;
        bool autoCommit = false;
        auto start = Clock::now();
        if (args.has("spell")) {
            auto result = setup.session->spell(fields[0], previous, flags);
            times.push_back(msSince(start));
            ms += times.back();
            if ((result.suggestionAttributes & zyn::nlp::SpellingResult::looksLikeTypo) == 0) ++accepted;
            texts = result.suggestions;
        } else {
            setup.session->suggest(fields[0], previous, flags, results);
            times.push_back(msSince(start));
            ms += times.back();
            for (const auto& r : results) texts.push_back(r->text);
            autoCommit = !results.empty() && results[0]->isEligibleForAutoCommit;
        }
        ++total;
        std::size_t rank = 0;
        while (rank < texts.size() && !sameIgnoringCase(texts[rank], fields[1])) ++rank;
        if (rank < 1) ++top1;
        if (rank < 3) ++top3;
        if (autoCommit) {
            ++autoCommits;
            if (rank != 0) ++wrongCommits;
        }
        if (args.has("misses") && rank != 0) {
            std::cout << fmt::format("miss\t{}\t{}\t{}\t{}\n", fields[0], fields[1], joined(previous, " "), joined(texts, ","));
        }
    }
    std::cout << fmt::format("typos\t{}\ntop-1\t{}\ntop-3\t{}\naccepted as words\t{}\nauto-commit\t{}\n"
                             "auto-commit wrong\t{}\nms/call\t{:.3f}\np99 ms/call\t{:.3f}\n",
                             total, percent(top1, total), percent(top3, total), percent(accepted, total),
                             percent(autoCommits, total), percent(wrongCommits, autoCommits),
                             total == 0 ? 0.0 : ms / static_cast<double>(total), percentile99(times));
    return 0;
}

}  // namespace

int runEval(const std::vector<std::string>& argv) {
    static const char* const usage =
        "usage: zynkey eval misspellings|valid|nextword|typos [options] FILE\n\n"
        "  eval misspellings FILE.tsv   top-1/3/5 correction accuracy and share flagged\n"
        "  eval valid FILE              share of correct words flagged as typos\n"
        "  eval nextword FILE           top-3 next-word accuracy and keystroke savings\n"
        "  eval typos FILE.tsv          top-1/3 accuracy on touch slips, with the previous words\n";
    if (argv.empty() || argv[0] == "--help") {
        std::cout << usage;
        return argv.empty() ? 2 : 0;
    }
    const std::vector<std::string> rest(argv.begin() + 1, argv.end());
    if (argv[0] == "misspellings") return evalMisspellings(rest);
    if (argv[0] == "valid") return evalValid(rest);
    if (argv[0] == "nextword") return evalNextword(rest);
    if (argv[0] == "typos") return evalTypos(rest);
    throw UsageError(fmt::format("eval: unknown subcommand '{}' (misspellings, valid, nextword or typos)", argv[0]));
}

}  // namespace zynkey_cli
