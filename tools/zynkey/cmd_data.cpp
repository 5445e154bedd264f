// zynkey train, zynkey dict info|check|build and zynkey syllables.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace fs = std::filesystem;

namespace zynkey_cli {

namespace {

// The option names are the strings runTrain passes to has and getInt, and the defaults quoted in
// the help are given again in those calls, so change both together.
const CommandDefinition trainCommand{
    "train",
    "[options] FILE|-",
    "Learns from plain text (a file, or standard input for -): the text is split into sentences\n"
    "and words with ICU's break iterators, and each sentence trains the dictionary.",
    {
        {"ngram", "N", "longest n-gram to train, in words (default 3)"},
        {"dictionary", "ID", "dictionary slot to train: 0 is the user dictionary (default 0)"},
        {"save", "", "save the trained dictionary afterwards"},
    }};

const CommandDefinition syllablesCommand{
    "syllables",
    "--rules FILE WORD...",
    "Divides each WORD into syllables by the rules of a syllable-matcher JSON file and prints\n"
    "it with the syllables joined by -.",
    {{"rules", "FILE", "the syllable rules (JSON)"}}};

const CommandDefinition dictInfoCommand{"dict info", "[options] FILE",
                               "Prints a dictionary file's header, entries per type and score sums.", {}};
const CommandDefinition dictCheckCommand{"dict check", "[options] FILE",
                                "Loads a dictionary file and reports the first error with its line number.", {}};
// dictBuild repeats the range and defaults quoted here in its getInt calls, so the two must stay
// in step.
const CommandDefinition dictBuildCommand{
    "dict build",
    "--words FILE [--ngrams-from TEXT] [options]",
    "Builds a dictionary from a list of 'word count' lines, with n-grams (and sentence-start\n"
    "markers, as training puts them) counted from a plain text.",
    {
        {"words", "FILE", "lines of a word and its count, separated by spaces or a tab"},
        {"ngrams-from", "TEXT", "plain text to count the n-grams of the listed words in"},
        {"ngram", "N", "longest n-gram to count, 2-15 (default 3)"},
        {"min-count", "N", "leave out n-grams seen fewer than N times (default 1)"},
        {"out", "FILE", "write the dictionary here (default: standard output)"},
    }};

// Redraws one line on standard error: the carriage return goes back to its start and no newline
// follows, so the caller ends the line. `done` must not exceed `total`, or the count of blanks
// would go below zero.
void progress(std::size_t done, std::size_t total) {
    const int width = 40;
    // Multiplying before dividing keeps the fraction in whole numbers: 500 of 2000 gives 40 * 500
    // / 2000 = 10 marks. A total of zero draws a full bar instead of dividing by it.
    const int filled = total == 0 ? width : static_cast<int>(width * done / total);
    std::cerr << fmt::format("\r[{}{}] {:3}% {}/{} sentences", std::string(filled, '#'), std::string(width - filled, ' '),
                             total == 0 ? 100 : 100 * done / total, done, total)
              << std::flush;
}

}  // namespace

// Trains the dictionary in memory, sentence by sentence, and writes it back only with --save. The
// command line is checked first and the text is read before the session is loaded, so a bad option
// or an unreadable file ends the command early.
int runTrain(const std::vector<std::string>& argv) {
    Args args(trainCommand, argv);
    if (args.help) {
        std::cout << helpText(trainCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("train: needs one FILE (or - for standard input)");
    const int ngram = args.getInt("ngram", 3, 0, 15);
    const int id = args.getInt("dictionary", 0, 0, 127);
    initIcu(args);
    const std::string text = readFileOrStdin(args.positional[0]);
    SessionSetup setup = loadSession(args);
    auto& session = *setup.session;
    // The bounds test must come first, since the second test indexes the list. With two
    // dictionaries loaded, slot 2 fails the first test; a slot inside the list can still be null
    // and fails the second.
    if (static_cast<std::size_t>(id) >= session.state.dictionaries.size() || !session.state.dictionaries[id]) {
        throw Failure(fmt::format("{}: no dictionary in slot {} (the configuration loads {})", setup.configPath.string(), id,
                                  session.state.dictionaries.size()));
    }
    // Borrowed from the session's slot, so `setup` has to outlive every use of this pointer.
    zyn::nlp::LatinDictionary* dictionary = session.state.dictionaries[id].get();
    const auto sentences = splitSentences(text, session.config.primaryLocale);
    // The bar is kept for terminals, so redirected error output gets no carriage returns, and for
    // texts long enough to be worth it.
    const bool showProgress = isatty(STDERR_FILENO) && sentences.size() >= 2000;
    std::size_t words = 0;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        session.train(dictionary, sentences[i], ngram);
        words += sentences[i].size();
        // With 2000 sentences this draws at 0, 500, 1000 and 1500; the call after the loop draws
        // the full bar.
        if (showProgress && (i % 500 == 0)) progress(i, sentences.size());
    }
    if (showProgress) {
        progress(sentences.size(), sentences.size());
        std::cerr << '\n';
    }
    std::cout << fmt::format("trained {} sentences, {} words into dictionary {} ({})\n", sentences.size(), words, id,
                             dictionary->filePath.string());
    if (args.has("save")) {
        saveDictionary(*dictionary);
        std::cout << fmt::format("saved {}\n", dictionary->filePath.string());
    }
    return 0;
}

int runSyllables(const std::vector<std::string>& argv) {
    Args args(syllablesCommand, argv);
    if (args.help) {
        std::cout << helpText(syllablesCommand);
        return 0;
    }
    if (!args.has("rules")) throw UsageError("syllables: needs --rules FILE");
    if (args.positional.empty()) throw UsageError("syllables: needs at least one WORD");
    initIcu(args);
    const fs::path rules = args.get("rules");
    std::error_code ec;
    // The error_code overloads do not throw, so a path that cannot be examined also ends in the
    // Failure below. A folder is reported as not a regular file, a missing path as no such file.
    if (!fs::is_regular_file(rules, ec)) {
        throw Failure(fmt::format("{}: {}", rules.string(), fs::exists(rules, ec) ? "not a regular file" : "no such file"));
    }
    // Declared outside the try block so that only errors from building the matcher are reported as
    // invalid rules; an error while dividing a word passes through unchanged.
    std::unique_ptr<zyn::nlp::SyllableMatcher> matcher;
    try {
        matcher = std::make_unique<zyn::nlp::SyllableMatcher>(rules.string());
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{}: invalid syllable rules: {}", rules.string(), e.what()));
    }
    std::vector<std::string> syllables;
    for (const auto& word : args.positional) {
        matcher->divideWordIntoSyllables(word, syllables);
        std::cout << joined(syllables, "-") << '\n';
    }
    return 0;
}

namespace {

// Labels an entry type: 1 and -1 have names of their own, and another number is taken as an n-gram
// level, so 3 gives "3-grams". dictInfo calls it with positive types and -1 only.
std::string typeName(int32_t type) {
    if (type == 1) return "words";
    if (type == -1) return "shortcuts";
    return fmt::format("{}-grams", type);
}

int dictInfo(const std::vector<std::string>& argv) {
    Args args(dictInfoCommand, argv);
    if (args.help) {
        std::cout << helpText(dictInfoCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("dict info: needs one FILE");
    initIcu(args);
    auto dictionary = checkDictionaryFile(args.positional[0]);
    std::cout << fmt::format("file\t{}\nschema\t{}\nencoding\t{}\n", args.positional[0], dictionary->schema,
                             dictionary->encoding);
    std::map<int32_t, std::pair<int64_t, int64_t>> rows;  // words, n-grams by level, then shortcuts
    // Indexing creates a missing row with zeros, so a type found in just one of the two tables
    // still prints, with 0 for the other figure.
    for (const auto& [type, count] : dictionary->entryCounts) rows[type.value].first = count;
    for (const auto& [type, sum] : dictionary->scoreSums) rows[type.value].second = sum;
    // Words and shortcuts are listed even when the dictionary has none; try_emplace leaves a row
    // that is already filled alone.
    rows.try_emplace(1);
    rows.try_emplace(-1);
    auto print = [](int32_t type, const std::pair<int64_t, int64_t>& row) {
        std::cout << fmt::format("{}\t{}\tscore sum {}\n", typeName(type), row.first, row.second);
    };
    // The map is sorted by type, which puts -1 ahead of 1. The loop therefore skips types that are
    // not positive, and shortcuts are printed after it.
    for (const auto& [type, row] : rows) {
        if (type > 0) print(type, row);
    }
    print(-1, rows[-1]);
    return 0;
}

// Getting past checkDictionaryFile is the check itself, as it throws on the first error; the rest
// only adds up the counts for the success line.
int dictCheck(const std::vector<std::string>& argv) {
    Args args(dictCheckCommand, argv);
    if (args.help) {
        std::cout << helpText(dictCheckCommand);
        return 0;
    }
    if (args.positional.size() != 1) throw UsageError("dict check: needs one FILE");
    initIcu(args);
    auto dictionary = checkDictionaryFile(args.positional[0]);
    int64_t ngrams = 0;
    for (const auto& [type, count] : dictionary->entryCounts) {
        if (type.value >= 2) ngrams += count;
    }
    // Uses find so that a type the dictionary lacks counts as 0 without adding an entry to its
    // table.
    auto countOf = [&](int32_t type) {
        auto it = dictionary->entryCounts.find(zyn::nlp::EntryType(type));
        return it == dictionary->entryCounts.end() ? int64_t{0} : it->second;
    };
    std::cout << fmt::format("{}: ok ({} words, {} n-grams, {} shortcuts)\n", args.positional[0], countOf(1), ngrams,
                             countOf(-1));
    return 0;
}

// Builds the dictionary as text first: the word list gives each word an id, the optional text is
// counted into n-grams of those ids, and the result goes through the library's reader and writer
// before it is output.
int dictBuild(const std::vector<std::string>& argv) {
    Args args(dictBuildCommand, argv);
    if (args.help) {
        std::cout << helpText(dictBuildCommand);
        return 0;
    }
    if (!args.has("words")) throw UsageError("dict build: needs --words FILE");
    if (!args.positional.empty()) throw UsageError(fmt::format("dict build: unexpected argument '{}'", args.positional[0]));
    const int maxLevel = args.getInt("ngram", 3, 2, 15);
    const int minCount = args.getInt("min-count", 1, 1, 1000000000);
    initIcu(args);

    const std::string wordsPath = args.get("words");
    std::istringstream wordLines(readFileOrStdin(wordsPath));
    // A word's id is its position counted from 1, and the [words] section is written in this same
    // order, so the ids in [ngrams] match its lines. 0 stays free for unlisted words and negative
    // ids for the start marker.
    std::vector<std::pair<std::string, long long>> words;
    std::map<std::string, int> idOf;  // exact form -> id
    std::map<std::string, int> idOfLower;
    std::string line;
    for (std::size_t lineNo = 1; std::getline(wordLines, line); ++lineNo) {
        zyn::str::trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Cutting at the last blank lets an entry contain spaces: "New York 12" is the word "New
        // York" with count 12.
        auto cut = line.find_last_of(" \t");
        long long count = 0;
        std::size_t used = 0;
        try {
            // Thrown so that a line without a blank gets the same message as a count that stoll
            // finds malformed or too large.
            if (cut == std::string::npos) throw std::invalid_argument("no count");
            count = std::stoll(line.substr(cut + 1), &used);
        } catch (const std::exception&) {
            throw Failure(fmt::format("{}:{}: expected 'word count'", wordsPath, lineNo));
        }
        std::string word = line.substr(0, cut);
        zyn::str::trim(word);
        // `used` is how many characters stoll consumed, so trailing text is refused: for "word
        // 12x" it is 2 while 3 follow the blank. A count of 0 is accepted. A tab inside the word
        // would clash with the tab that separates word and count in the text built below.
        if (word.empty() || used != line.size() - cut - 1 || count < 0 || word.find('\t') != std::string::npos) {
            throw Failure(fmt::format("{}:{}: expected 'word count'", wordsPath, lineNo));
        }
        if (word[0] == '[' || word[0] == '#') {
            throw Failure(fmt::format("{}:{}: a word may not begin with '{}' in a dictionary file", wordsPath, lineNo, word[0]));
        }
        // Only identical spellings clash; "Polish" and "polish" may both be listed and get
        // separate ids.
        if (idOf.count(word) != 0) {
            throw Failure(fmt::format("{}:{}: '{}' is listed twice", wordsPath, lineNo, word));
        }
        words.emplace_back(word, count);
        idOf[word] = static_cast<int>(words.size());
        // try_emplace keeps the first id, so among forms differing only in case the one listed
        // first serves as the fallback.
        idOfLower.try_emplace(lowercased(word), static_cast<int>(words.size()));
    }

    // Keys hold the ids in reading order, leftmost word first. The sorted map makes the order of
    // the output depend on the ids alone, not on where the n-grams occur in the text.
    std::map<std::vector<int>, long long> ngrams;
    if (args.has("ngrams-from")) {
        const std::string text = readFileOrStdin(args.get("ngrams-from"));
        for (const auto& sentence : splitSentences(text, icu::Locale::getEnglish())) {
            // Positions before the sentence are start markers, as training puts them (the id of a
            // one-byte control word is minus its byte).
            const int startId = -static_cast<int>(static_cast<unsigned char>(zyn::nlp::ngramStartToken[0]));
            // With a longest n-gram of 3, two markers go in front, so even the first word of a
            // sentence has a full context to its left.
            std::vector<int> ids(static_cast<std::size_t>(maxLevel - 1), startId);
            for (const auto& word : sentence) {
                // The listed form, else the form listed first for the word in lower case; 0: unlisted.
                auto exact = idOf.find(word);
                auto lower = exact == idOf.end() ? idOfLower.find(lowercased(word)) : idOfLower.end();
                ids.push_back(exact != idOf.end() ? exact->second : lower != idOfLower.end() ? lower->second : 0);
            }
            // Each level adds one word on the left; an unlisted word (0) ends the n-grams there.
            for (std::size_t end = static_cast<std::size_t>(maxLevel - 1); end < ids.size(); ++end) {
                if (ids[end] == 0) continue;
                for (int level = 2; level <= maxLevel; ++level) {
                    // Cannot drop below 0, because `end` is at least maxLevel - 1 and `level` at
                    // most maxLevel.
                    const std::size_t first = end + 1 - static_cast<std::size_t>(level);
                    // Stops rather than skips, since every longer n-gram ending here would contain
                    // the unlisted word too: in 1 0 2, nothing is counted that ends at 2.
                    if (ids[first] == 0) break;
                    ++ngrams[std::vector<int>(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                              ids.begin() + static_cast<std::ptrdiff_t>(end + 1))];
                }
            }
        }
    }

    std::ostringstream text;
    text << "\n[words]\n";
    for (const auto& [word, count] : words) text << word << '\t' << count << '\n';
    text << "\n[ngrams]\n";
    for (const auto& [gram, count] : ngrams) {
        // The minimum is applied once the whole text is counted; 2 drops n-grams seen once, while
        // the default of 1 keeps them all.
        if (count < minCount) continue;
        for (std::size_t i = 0; i < gram.size(); ++i) text << (i > 0 ? "," : "") << gram[i];
        text << '\t' << count << '\n';
    }
    text << "\n[shortcuts]\n";
    zyn::nlp::LatinDictionary dictionary(1);
    std::istringstream in(text.str());
    // Runs before the output file is opened, so if the reader throws on the generated text, an
    // existing file at --out is left as it was.
    dictionary.deserialize(in);
    if (args.has("out")) {
        const std::string out = args.get("out");
        std::ofstream file(out, std::ios::binary);
        if (!file) throw Failure(fmt::format("{}: cannot write the dictionary", out));
        dictionary.serialize(file);
        // Closing flushes the buffer, so a late write error such as a full disk shows in the
        // stream state tested next.
        file.close();
        if (!file) throw Failure(fmt::format("{}: cannot write the dictionary", out));
    } else {
        dictionary.serialize(std::cout);
    }
    return 0;
}

}  // namespace

// Expects the arguments after "dict" and passes on those after the subcommand name. With no
// arguments it prints the usage and returns 2, with --help the same text and 0.
int runDict(const std::vector<std::string>& argv) {
    static const char* const usage =
        "usage: zynkey dict info|check|build ...\n\n"
        "  dict info FILE       header, entries per type and score sums of a dictionary file\n"
        "  dict check FILE      loads a dictionary file and reports the first error with its line\n"
        "  dict build --words FILE [--ngrams-from TEXT]\n"
        "                       a dictionary from a word-count list, n-grams counted from a text\n";
    if (argv.empty() || argv[0] == "--help") {
        std::cout << usage;
        return argv.empty() ? 2 : 0;
    }
    // The empty case has returned above, so begin() + 1 is a valid position; with nothing after
    // the subcommand, `rest` is empty.
    const std::vector<std::string> rest(argv.begin() + 1, argv.end());
    if (argv[0] == "info") return dictInfo(rest);
    if (argv[0] == "check") return dictCheck(rest);
    if (argv[0] == "build") return dictBuild(rest);
    throw UsageError(fmt::format("dict: unknown subcommand '{}' (info, check or build)", argv[0]));
}

}  // namespace zynkey_cli
