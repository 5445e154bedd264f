// zynkey eval misspellings|valid|nextword|typos: quality figures of a configuration on word lists.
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

// Measures correction and prediction by playing word lists through a session and printing
// tab-separated figures. The commands share one EvalOptions, filled while the command line is
// parsed; a field that a command does not offer keeps the default given here. Each run reads its
// whole input, then loads the session, then feeds it the lines in order and counts in local
// variables. Detail lines, when asked for, come out during the run and the summary last. A
// malformed line in a tab-separated list raises Failure in the middle of the run, so no summary
// follows.
struct EvalOptions {
    std::string file;
    // Read only by the misspellings run. The other runs ask for a fixed 3 or 5 suggestions.
    int limit = 5;
    bool exact = false;
    bool misses = false;
    int ngram = 3;
    // 0 stands for no limit.
    int maxSentences = 0;
    bool running = false;
    bool autocommit = false;
    bool noContext = false;
    bool spell = false;
    bool perWord = false;
};

// Decides in the accuracy counts whether a suggestion is the wanted word. Identical strings are
// settled without building lower-case copies.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a == b || lowercased(a) == lowercased(b);
}

// Keeps empty lines, so that index + 1 is the line number in error messages; the callers skip
// them.
std::vector<std::string> readLines(const std::string& path) {
    std::istringstream in(readFileOrStdin(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at the line feed only. Dropping one carriage return keeps it out of the
        // last word on the line, which would otherwise match no suggestion.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A whole of 0 gives "0.00%" instead of a division by zero, as happens for the share of wrong
// auto-commits when there were none. 1 of 3 gives "33.33%".
std::string percent(std::size_t part, std::size_t whole) {
    return fmt::format("{:.2f}%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

using Clock = std::chrono::steady_clock;
// Uses the steady clock, which never runs backwards, so changes to the system time do not disturb
// the figures.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 99th percentile of the call times (0 without calls).
double percentile99(std::vector<double> times) {
    if (times.empty()) return 0.0;
    // An index into the sorted order, rounded down: 250 calls give 247, and 50 calls give 49,
    // which is the slowest one.
    const std::size_t k = std::min(times.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(times.size())));
    // Puts the k-th smallest time in its place without sorting the rest. It reorders the vector,
    // which is why times is taken by value.
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
    return times[k];
}

// spellInText with the host's lower-case retry of a capitalised word, as spellLikeHost does.
zyn::nlp::SpellingResult spellInTextLikeHost(zyn::nlp::LatinNlpSession& session, const std::string& word,
                                             zyn::nlp::SuggestionRequestFlags flags, bool exact) {
    using zyn::nlp::SpellingResult;
    const std::vector<std::string> none;
    SpellingResult result = zyn::nlp::spellInText(session, word, none, flags);
    // The first answer stands when the retry is switched off or the word was not flagged.
    if (exact || (result.suggestionAttributes & SpellingResult::looksLikeTypo) == 0) return result;
    const std::string lower = lowercased(word);
    // Nothing to retry when lower-casing changes nothing; the second call would repeat the first.
    if (lower == word) return result;
    SpellingResult again = zyn::nlp::spellInText(session, lower, none, flags);
    // The retry counts only when the lower-case form is in the dictionary. A flagged "Window"
    // passes if "window" is known; otherwise the first result is kept, with the suggestions made
    // for the form as typed.
    return (again.suggestionAttributes & SpellingResult::inTheDictionary) != 0 ? again : result;
}

// Spells each misspelling without context and looks for the place of its correction among the
// suggestions.
int evalMisspellings(const EvalOptions& o, const CommonOptions& common) {
    const int limit = o.limit;
    const std::string path = o.file;
    const auto lines = readLines(path);
    // Loaded once, before any timing starts, so the load is not part of ms/word.
    SessionSetup setup = loadSession(common, UserDictionaryUse::read);
    auto flags = makeFlags(limit, 1, 0, false, false);
    std::size_t total = 0, top1 = 0, top3 = 0, top5 = 0, flagged = 0;
    double ms = 0;
    const std::vector<std::string> none;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        auto tab = lines[i].find('\t');
        // Refuses a line without a tab or with nothing on either side of it. Only the first tab
        // splits; whatever follows it, further tabs included, is the correction.
        if (tab == std::string::npos || tab == 0 || tab + 1 == lines[i].size()) {
            throw Failure(fmt::format("{}:{}: expected misspelling<TAB>correction", path, i + 1));
        }
        const std::string typed = lines[i].substr(0, tab);
        const std::string correction = lines[i].substr(tab + 1);
        // The clock spans the spelling call alone, not the splitting before or the search for the
        // rank after.
        auto start = Clock::now();
        auto result = spellLikeHost(*setup.session, typed, none, flags, o.exact);
        ms += msSince(start);
        ++total;
        if ((result.suggestionAttributes & zyn::nlp::SpellingResult::looksLikeTypo) != 0) ++flagged;
        // Ends as the index of the first match, or as the number of suggestions when there is
        // none.
        std::size_t rank = 0;
        while (rank < result.suggestions.size() && !sameIgnoringCase(result.suggestions[rank], correction)) ++rank;
        // Needed beside the rank: with no suggestions at all the rank is 0, and with two wrong
        // ones it is 2, which would pass for a top-1 or top-3 hit without this test.
        const bool found = rank < result.suggestions.size();
        // The counts are cumulative: a correction in first place adds to all three, one in fourth
        // place only to top-5.
        if (found && rank < 1) ++top1;
        if (found && rank < 3) ++top3;
        if (found && rank < 5) ++top5;
        // Prints each case where the correction is not first, so one found in second place is
        // listed although it counts for top-3.
        if (o.misses && !(found && rank == 0)) {
            std::cout << fmt::format("miss\t{}\t{}\t{}\n", typed, correction, joined(result.suggestions, ","));
        }
    }
    std::cout << fmt::format("misspellings\t{}\ntop-1\t{}\ntop-3\t{}\ntop-5\t{}\nflagged\t{}\nms/word\t{:.3f}\n", total,
                             percent(top1, total), percent(top3, total), percent(top5, total), percent(flagged, total),
                             total == 0 ? 0.0 : ms / static_cast<double>(total));
    return 0;
}

// Takes a list of correct words, so each flag and each replacement counts against the
// configuration.
int evalValid(const EvalOptions& o, const CommonOptions& common) {
    const auto lines = readLines(o.file);
    SessionSetup setup = loadSession(common, UserDictionaryUse::read);
    auto flags = makeFlags(5, 1, 0, false, false);
    const std::vector<std::string> none;
    std::size_t total = 0, flagged = 0, replaced = 0;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (const auto& word : lines) {
        if (word.empty()) continue;
        ++total;
        // A separate question from the spelling check below, asked through suggest. One word can
        // be counted both as replaced and as flagged.
        if (o.autocommit) {
            setup.session->suggest(word, none, flags, results);
            // Compared with case, unlike in the replaced run: a change from "Polish" to "polish"
            // counts here.
            if (!results.empty() && results[0]->isEligibleForAutoCommit && results[0]->text != word) {
                ++replaced;
                if (o.misses) std::cout << fmt::format("replaced\t{}\t{}\n", word, results[0]->text);
            }
        }
        // Both ways include the lower-case retry unless --exact is given; they differ in whether
        // the word is taken as running text.
        auto result = o.running ? spellInTextLikeHost(*setup.session, word, flags, o.exact)
                                : spellLikeHost(*setup.session, word, none, flags, o.exact);
        if ((result.suggestionAttributes & zyn::nlp::SpellingResult::looksLikeTypo) != 0) {
            ++flagged;
            if (o.misses) std::cout << fmt::format("flagged\t{}\n", word);
        }
    }
    // The share comes first and the plain count after it, on one line.
    std::cout << fmt::format("words\t{}\nflagged\t{}\t{}\n", total, percent(flagged, total), flagged);
    if (o.autocommit) std::cout << fmt::format("auto-commit replaced\t{}\t{}\n", percent(replaced, total), replaced);
    return 0;
}

bool inTop(const std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>>& results, const std::string& word,
           std::size_t k) {
    // Stops at k or at the end of the results, whichever comes first, so short lists need no check
    // by the caller.
    for (std::size_t i = 0; i < results.size() && i < k; ++i) {
        if (sameIgnoringCase(results[i]->text, word)) return true;
    }
    return false;
}

// The prefixes of a word by code point.
std::vector<std::string> prefixes(const std::string& word) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // A byte of the form 10xxxxxx continues a UTF-8 character; any other starts one, and the
        // bytes before it are a prefix. "né" gives "" and "n": the empty prefix is included, the
        // full word is not, and the number of prefixes equals the number of characters.
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) out.push_back(word.substr(0, i));
    }
    return out;
}

// Types each word letter by letter, asking for suggestions before each letter, and stops as soon
// as the word is among the first three.
int evalNextword(const EvalOptions& o, const CommonOptions& common) {
    const int ngram = o.ngram;
    const int maxSentences = o.maxSentences;
    const auto lines = readLines(o.file);
    SessionSetup setup = loadSession(common, UserDictionaryUse::read);
    auto flags = makeFlags(3, ngram, 0, false, false);
    std::size_t positions = 0, hits = 0, typedKeys = 0, fullKeys = 0, sentences = 0, calls = 0;
    double ms = 0;
    std::vector<double> times;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        // Blank lines are passed over before the limit is tested, so they do not use up any of the
        // allowed sentences.
        if (words.empty()) continue;
        // Tested before the count goes up, so exactly maxSentences sentences are played.
        if (maxSentences > 0 && sentences == static_cast<std::size_t>(maxSentences)) break;
        ++sentences;
        // Starts empty for each sentence, so no context runs over from the line before.
        std::vector<std::string> previous;
        for (const auto& word : words) {
            const auto pre = prefixes(word);
            const std::size_t length = pre.size();
            // The full cost is the starting value and stays when no prefix brings the word up.
            std::size_t keys = length + 1;  // the word and a space
            for (std::size_t p = 0; p < pre.size(); ++p) {
                auto start = Clock::now();
                setup.session->suggest(pre[p], previous, flags, results);
                times.push_back(msSince(start));
                ms += times.back();
                ++calls;
                bool found = inTop(results, word, 3);
                // The first prefix is empty, so this call is the pure next-word prediction. It is
                // the only one counted in positions and hits; the later calls matter for the
                // keystrokes.
                if (p == 0) {
                    ++positions;
                    if (found) ++hits;
                }
                if (found) {
                    // If "hello" appears after "he", p is 2 and the cost is 3 keys against 6 for
                    // typing the word and a space, a saving of half.
                    keys = p + 1;  // p letters and the tap
                    break;
                }
            }
            typedKeys += keys;
            fullKeys += length + 1;
            // The letters typed before the word was among the top three (its length when it
            // never was before it was typed in full).
            if (o.perWord) std::cout << fmt::format("word\t{}\t{}\n", word, keys == length + 1 ? length : keys - 1);
            // The intended word is added, not the suggestion, so a poor prediction does not spoil
            // the context of the words after it.
            previous.push_back(word);
        }
    }
    // The subtraction is unsigned but cannot wrap, since no word costs more keys than its full
    // length and the space.
    std::cout << fmt::format("sentences\t{}\nwords\t{}\nnext-word top-3\t{}\nkeystroke savings\t{}\nms/call\t{:.3f}\n"
                             "p99 ms/call\t{:.3f}\n",
                             sentences, positions, percent(hits, positions), percent(fullKeys - typedKeys, fullKeys),
                             calls == 0 ? 0.0 : ms / static_cast<double>(calls), percentile99(times));
    return 0;
}

// Every word of every sentence typed in full after its two previous words, as a keyboard that
// commits automatically would see it: how often the first suggestion is marked for auto-commit
// and is another word than the one typed (case aside), how many of those replace a token
// holding a digit, and how many go to a word three or more edits away.
int evalReplaced(const EvalOptions& o, const CommonOptions& common) {
    const auto lines = readLines(o.file);
    SessionSetup setup = loadSession(common, UserDictionaryUse::read);
    auto flags = makeFlags(5, o.ngram, 0, false, false);
    std::size_t words = 0, replaced = 0, digits = 0, far = 0;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::vector<std::string> sentence;
        for (std::string w; in >> w;) sentence.push_back(w);
        for (std::size_t i = 0; i < sentence.size(); ++i) {
            // The last two words before this one, oldest first. The test for i < 2 keeps the
            // unsigned subtraction from wrapping; the first word gets no context and the second
            // gets one word.
            const std::vector<std::string> previous(sentence.begin() + static_cast<std::ptrdiff_t>(i < 2 ? 0 : i - 2),
                                                    sentence.begin() + static_cast<std::ptrdiff_t>(i));
            const std::string& word = sentence[i];
            ++words;
            setup.session->suggest(word, previous, flags, results);
            // Only a first suggestion that is marked for auto-commit and differs by more than case
            // goes on to be counted.
            if (results.empty() || !results[0]->isEligibleForAutoCommit || sameIgnoringCase(results[0]->text, word)) continue;
            ++replaced;
            const bool digit = zyn::nlp::ranking::holdsDigit(word);
            zyn::UniString a, b;
            zyn::str::toUniString(word, a, "");
            zyn::str::toUniString(results[0]->text, b, "");
            const bool distant = zyn::nlp::ranking::editsIgnoringCase(a, b) >= 3;
            // The two counts are independent, so one replacement may add to both.
            if (digit) ++digits;
            if (distant) ++far;
            if (o.misses) {
                std::cout << fmt::format("replaced\t{}\t{}\t{}\n", joined(previous, " "), word, results[0]->text);
            }
        }
    }
    // The share is taken over all words typed; the last two figures are plain counts of
    // replacements.
    std::cout << fmt::format("words\t{}\nreplaced\t{}\t{}\ndigit tokens replaced\t{}\n"
                             "replaced by a word 3+ edits away\t{}\n",
                             words, percent(replaced, words), replaced, digits, far);
    return 0;
}

// Runs each typo through suggest, or through spell with --spell, and brings both answers into one
// list of texts, so the search for the intended word is the same for either.
int evalTypos(const EvalOptions& o, const CommonOptions& common) {
    const std::string path = o.file;
    const auto lines = readLines(path);
    SessionSetup setup = loadSession(common, UserDictionaryUse::read);
    auto flags = makeFlags(5, o.ngram, 0, false, false);
    std::size_t total = 0, top1 = 0, top3 = 0, accepted = 0, autoCommits = 0, wrongCommits = 0;
    double ms = 0;
    std::vector<double> times;
    std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Splits at each tab and keeps empty fields, so a field's position keeps its meaning.
        // "teh<TAB>the<TAB><TAB>was" gives "teh", "the", "" and "was", the last one added after
        // the loop.
        for (std::size_t tab; (tab = lines[i].find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(lines[i].substr(from, tab - from));
        }
        fields.push_back(lines[i].substr(from));
        // The first two fields must be filled. The context fields may be empty or absent, and
        // fields after the fourth are not used.
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            throw Failure(fmt::format("{}:{}: expected typo<TAB>intended[<TAB>previous 1<TAB>previous 2]", path, i + 1));
        }
        std::vector<std::string> previous;  // oldest first
        if (!o.noContext) {
            // The file names the nearest word first while the session is given the oldest first,
            // so the fourth field goes in before the third. With "in" and then "was" in the file,
            // the context is "was in".
            if (fields.size() > 3 && !fields[3].empty()) previous.push_back(fields[3]);
            if (fields.size() > 2 && !fields[2].empty()) previous.push_back(fields[2]);
        }
        std::vector<std::string> texts;
        // Stays false with --spell, so the auto-commit figures are filled only by the suggest way.
        bool autoCommit = false;
        auto start = Clock::now();
        if (o.spell) {
            auto result = setup.session->spell(fields[0], previous, flags);
            // The time is taken right after the call, before the texts are copied, so the copying
            // is not measured.
            times.push_back(msSince(start));
            ms += times.back();
            // Only spell tells whether a word passes as correct, so this count moves only with
            // --spell.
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
            // An auto-commit puts in the first result, so it is right only when that one is the
            // intended word.
            if (rank != 0) ++wrongCommits;
        }
        if (o.misses && rank != 0) {
            std::cout << fmt::format("{}\t{}\t{}\t{}\t{}\n", autoCommit ? "wrong commit" : "miss", fields[0], fields[1],
                                     joined(previous, " "), joined(texts, ","));
        }
    }
    // Wrong auto-commits are given as a share of the auto-commits, not of all typos: 2 wrong out
    // of 8 print as 25.00% however long the list is.
    std::cout << fmt::format("typos\t{}\ntop-1\t{}\ntop-3\t{}\naccepted as words\t{}\nauto-commit\t{}\n"
                             "auto-commit wrong\t{}\nms/call\t{:.3f}\np99 ms/call\t{:.3f}\n",
                             total, percent(top1, total), percent(top3, total), percent(accepted, total),
                             percent(autoCommits, total), percent(wrongCommits, autoCommits),
                             total == 0 ? 0.0 : ms / static_cast<double>(total), percentile99(times));
    return 0;
}

}  // namespace

void addEvalCommands(Commands& commands) {
    CLI::App& eval = commands.addGroup("eval", "Quality figures of a configuration on word lists.");
    // One object serves all the commands. Each action holds a share of it, so it outlives this
    // function, where the options are only declared.
    auto o = std::make_shared<EvalOptions>();
    // The return type is spelled out so that a reference to the command comes back, not a copy,
    // and the options below are added to the registered command. The stored action keeps commands
    // by reference, so commands must outlive the run; the common options are asked for only then,
    // after parsing.
    const auto add = [&](const std::string& name, const std::string& description, int (*run)(const EvalOptions&, const CommonOptions&),
                         const std::string& fileHelp) -> CLI::App& {
        CLI::App& command = commands.add(&eval, name, description, [o, run, &commands] { return run(*o, commands.common()); });
        command.add_option("FILE", o->file, fileHelp)->required();
        return command;
    };
    CLI::App& misspellings = add("misspellings",
        "Correction accuracy on lines misspelling<TAB>correction.\n"
        "Spell-checks each misspelling of lines misspelling<TAB>correction as 'zynkey spell' does\n"
        "and prints the top-1, top-3 and top-5 accuracy of the suggestions (compared with the\n"
        "correction ignoring case) and the share flagged.",
        evalMisspellings, "lines misspelling<TAB>correction (- for standard input)");
    // The lower bound is 5 because the summary reports top-5 accuracy, which fewer suggestions
    // could not fill.
    addNumber(misspellings, "limit", o->limit, 5, 255, "suggestions asked for per word, 5-255 (default 5)");
    misspellings.add_flag("--exact", o->exact, "no lower-case retry of capitalised words");
    misspellings.add_flag("--misses", o->misses, "also print each misspelling whose correction is not first");

    CLI::App& valid = add("valid", "The share of correct words flagged as typos.\n"
        "Spell-checks each word (one per line) and prints the share flagged as typos.",
                          evalValid, "one word per line (- for standard input)");
    valid.add_flag("--exact", o->exact, "no lower-case retry of capitalised words");
    valid.add_flag("--misses", o->misses, "also print each flagged word");
    valid.add_flag("--running", o->running, "check as running text: possessives and hyphenated compounds of words pass");
    valid.add_flag("--autocommit", o->autocommit, "also count the words that 'suggest' would auto-commit to another word");

    CLI::App& nextword = add("nextword",
        "Next-word accuracy and keystroke savings on sentences.\n"
        "For sentences of space-separated words, one per line: top-3 next-word accuracy with an empty\n"
        "typed word, and keystroke savings when a suggestion from the top 3 is tapped as soon as it\n"
        "shows the intended word (a tap also types the space). Words compare ignoring case.",
        evalNextword, "one sentence per line (- for standard input)");
    addNumber(nextword, "ngram", o->ngram, 0, 15, "highest n-gram level, 0-15 (default 3)");
    // The default of 0 is inside the allowed range and means all sentences.
    addNumber(nextword, "max-sentences", o->maxSentences, 0, 100000000, "use only the first N sentences (default: all)");
    nextword.add_flag("--per-word", o->perWord,
                      "also print, per word, word<TAB>WORD<TAB>the letters typed before it was in the top 3");

    CLI::App& replacedCommand = add("replaced",
        "Correct words of running text auto-committed to another word.\n"
        "For sentences of space-separated words, one per line: each word typed in full after its two\n"
        "previous words; prints how often 'suggest' marks a first suggestion other than the word (case\n"
        "aside) for auto-commit, how many of those replace a token holding a digit, and how many go\n"
        "to a word three or more edits away.",
        evalReplaced, "one sentence per line (- for standard input)");
    addNumber(replacedCommand, "ngram", o->ngram, 0, 15, "highest n-gram level, 0-15 (default 3)");
    replacedCommand.add_flag("--misses", o->misses, "also print each replacement");

    CLI::App& typos = add("typos",
        "Touch-slip accuracy on lines typo<TAB>intended<TAB>previous 1<TAB>previous 2.\n"
        "For lines typo<TAB>intended<TAB>previous word 1<TAB>previous word 2 (previous word 1 the\n"
        "one right before; empty at a sentence start): top-1 and top-3 accuracy of 'suggest' with\n"
        "the previous words (or of 'spell' with --spell), compared ignoring case, the share of\n"
        "typos accepted as words, and how often the first suggestion is marked for auto-commit\n"
        "(and of those, how often wrongly).",
        evalTypos, "lines typo<TAB>intended<TAB>previous 1<TAB>previous 2 (- for standard input)");
    addNumber(typos, "ngram", o->ngram, 0, 15, "highest n-gram level, 0-15 (default 3)");
    typos.add_flag("--no-context", o->noContext, "leave the previous words out");
    typos.add_flag("--spell", o->spell, "measure 'spell' instead of 'suggest'");
    typos.add_flag("--misses", o->misses, "also print each typo whose intended word is not first");
}

}  // namespace zynkey_cli
