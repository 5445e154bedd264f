// zynkey dict info|check|build|compile|decompile: inspect, check or build dictionary files, and
// turn text dictionaries into images and back. info and check read both kinds of file.
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

// What a dictionary file holds as text, seen the way the library's reader goes through it: a
// header of "#~key: value" lines and comments, then sections of entry lines. Lines before the
// first section that are neither are passed over by the reader without a word, and so is a file
// without sections (a plain word list reads as an empty dictionary): the survey names them.
struct FileSurvey {
    // A section as found in the text. The name is the whole trimmed header line, brackets
    // included, and entries counts the lines below it that are neither blank nor comments.
    struct Section {
        std::string name;
        std::size_t entries = 0;
    };
    // Unset means the header line is absent, which info prints as "none in the file". A line
    // "#~schema:" with nothing after it gives an empty string instead.
    std::optional<std::string> schema;
    std::optional<std::string> encoding;
    std::vector<Section> sections;
    // Line numbers counted from 1. They are gathered only until the first section opens, since
    // later lines belong to a section.
    std::vector<std::size_t> ignoredLines;

    // Sorts each line by its first characters. The order of the tests matters: a section header is
    // recognised anywhere, and once one has been seen no line can be taken for a header or an
    // ignored line.
    explicit FileSurvey(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        // The count goes up in the loop header, so blank lines skipped by continue still count and
        // the numbers match those of an editor.
        for (std::size_t number = 1; std::getline(in, line); ++number) {
            zyn::str::trim(line);
            if (line.empty()) continue;
            if (line.front() == '[') {
                // A repeated header opens a second Section of the same name. Two "[words]" blocks
                // of 3 and 4 lines are listed as "[words] 3, [words] 4", not added up.
                sections.push_back({line, 0});
            } else if (!sections.empty()) {
                // Inside a section a "#~schema:" line is just another comment, because this branch
                // is reached before the header tests.
                if (line.front() != '#') ++sections.back().entries;
            } else if (line.rfind("#~schema:", 0) == 0) {
                // Assignment, not a check for an earlier value: if the header line is repeated,
                // the last one before the first section is kept.
                schema = valueOf(line);
            } else if (line.rfind("#~encoding:", 0) == 0) {
                encoding = valueOf(line);
            } else if (line.front() != '#') {
                ignoredLines.push_back(number);
            }
        }
    }

    // "[words] 33, [ngrams] 12, [shortcuts] 1", or "none".
    std::string sectionList() const {
        std::vector<std::string> parts;
        for (const auto& section : sections) parts.push_back(fmt::format("{} {}", section.name, section.entries));
        return parts.empty() ? "none" : joined(parts, ", ");
    }

    // Prints the warnings; true when there were any.
    bool warnAbout(const std::string& path) const {
        if (!ignoredLines.empty()) {
            warn(fmt::format("{}:{}: {} line{} outside any section ignored (the reader takes only header lines "
                             "before the first section)",
                             path, ignoredLines.front(), ignoredLines.size(), ignoredLines.size() == 1 ? "" : "s"));
        }
        // Independent of the warning above: a plain word list sets off both, since its lines are
        // ignored and no section ever opens.
        if (sections.empty()) {
            warn(fmt::format("{}: no sections ([words], [ngrams], [shortcuts]): the file holds no entries", path));
        }
        return !ignoredLines.empty() || sections.empty();
    }

  private:
    // Cuts at the first colon, so a value may hold colons itself: "#~schema: a:b" gives "a:b". The
    // constructor calls it only for lines whose matched prefix ends in a colon, so the search
    // cannot fail.
    static std::string valueOf(const std::string& line) {
        std::string value = line.substr(line.find(':') + 1);
        zyn::str::trim(value);
        return value;
    }
};

// Positive types are n-gram lengths with 1 meaning single words, and -1 is the shortcuts; 3
// becomes "3-grams".
std::string typeName(int32_t type) {
    if (type == 1) return "words";
    if (type == -1) return "shortcuts";
    return fmt::format("{}-grams", type);
}

// Looks the type up with find because the dictionary is const and a type without entries may have
// no key at all; that case reads as 0.
int64_t countOf(const zyn::nlp::LatinDictionary& dictionary, int32_t type) {
    auto it = dictionary.entryCounts.find(zyn::nlp::EntryType(type));
    return it == dictionary.entryCounts.end() ? int64_t{0} : it->second;
}

using ImagePointer = std::shared_ptr<const zyn::nlp::DictionaryImage>;

// Opens an image, checking its checksum; the library's error names the file.
ImagePointer openImage(const std::string& path) {
    // Turns a runtime_error into Failure with the same message. Other kinds of exception pass
    // through unchanged.
    try {
        return zyn::nlp::openDictionaryImage(path);
    } catch (const std::runtime_error& e) {
        throw Failure(e.what());
    }
}

// A dictionary command on one FILE: `run` gets the loaded dictionary and the survey of its text,
// `runImage` the opened image when the file is one.
void addFileCommand(Commands& commands, CLI::App& dict, const std::string& name, const std::string& description,
                    int (*run)(const std::string&, const zyn::nlp::LatinDictionary&, const FileSurvey&),
                    int (*runImage)(const std::string&, const zyn::nlp::DictionaryImage&)) {
    // The path lives on the heap because the option writes to it during parsing and the lambda
    // reads it later, both after this function has returned. The lambda's copy of the pointer
    // keeps it alive.
    auto file = std::make_shared<std::string>();
    CLI::App& command = commands.add(&dict, name, description, [file, run, runImage] {
        // The kind of file is decided by its content when the command runs. The pointer from
        // openImage is a temporary that lasts until runImage returns, so runImage may use the
        // reference but must not keep it.
        if (zyn::nlp::isDictionaryImageFile(*file)) return runImage(*file, *openImage(*file));
        // Loading comes first, so a file that fails to load ends the command before any survey is
        // made. The survey then reads the file a second time, as raw text, because it looks for
        // what the loaded dictionary no longer shows.
        auto dictionary = checkDictionaryFile(*file);
        return run(*file, *dictionary, FileSurvey(readWholeFile(*file)));
    });
    command.add_option("FILE", *file, "the dictionary file (text or image)")->required();
}

// The rows of `dict info`: entries and score sums per type, words and n-grams by length first,
// shortcuts last.
void printTypeRows(const std::map<zyn::nlp::EntryType, int64_t>& entryCounts,
                   const std::map<zyn::nlp::EntryType, int64_t>& scoreSums) {
    // Joins the two maps by type: first is the count, second the score sum. A type found in only
    // one map gets 0 for the other, as operator[] creates a zeroed pair.
    std::map<int32_t, std::pair<int64_t, int64_t>> rows;
    for (const auto& [type, count] : entryCounts) rows[type.value].first = count;
    for (const auto& [type, sum] : scoreSums) rows[type.value].second = sum;
    // Words and shortcuts get a row even when there are none. try_emplace leaves existing rows
    // alone, and the row for -1 is what keeps the at() below from throwing.
    rows.try_emplace(1);
    rows.try_emplace(-1);
    auto print = [](int32_t type, const std::pair<int64_t, int64_t>& row) {
        std::cout << fmt::format("{}\t{}\tscore sum {}\n", typeName(type), row.first, row.second);
    };
    // The map is sorted by type, so this prints 1, 2, 3 and so on. Shortcuts, at -1, would come
    // first in that order and are therefore held back for the end.
    for (const auto& [type, row] : rows) {
        if (type > 0) print(type, row);
    }
    print(-1, rows.at(-1));
}

// Adds up the types from 2 upwards, leaving out words (1) and shortcuts (-1). Counts of 33 words,
// 8 pairs, 4 triples and 1 shortcut give 12.
int64_t ngramCount(const std::map<zyn::nlp::EntryType, int64_t>& entryCounts) {
    int64_t ngrams = 0;
    for (const auto& [type, count] : entryCounts) {
        if (type.value >= 2) ngrams += count;
    }
    return ngrams;
}

// The same lookup as countOf, for callers that hold only the map of counts, as the image commands
// do.
int64_t countIn(const std::map<zyn::nlp::EntryType, int64_t>& entryCounts, int32_t type) {
    auto it = entryCounts.find(zyn::nlp::EntryType(type));
    return it == entryCounts.end() ? int64_t{0} : it->second;
}

// Receives an image that openImage has already accepted, so it only reads and prints. The table at
// the end comes from printTypeRows, so text files and images show their types in the same layout.
int imageInfo(const std::string& file, const zyn::nlp::DictionaryImage& image) {
    std::vector<std::string> sections;
    for (const auto& section : image.sections()) {
        sections.push_back(fmt::format("{} {}", zyn::nlp::image::sectionName(section.kind), section.size));
    }
    std::cout << fmt::format(
        "file\t{}\nformat\tdictionary image, version {}\nsize\t{} bytes\nchecksum\t{:016x}\nsections\t{} (bytes)\n"
        "nodes\t{}\nkeys\t{}\nn-gram table entries\t{}\n",
        file, zyn::nlp::image::formatVersion, image.fileSize(), image.checksum(), joined(sections, ", "), image.nodeCount(),
        image.keys().size(), image.entryCount());
    printTypeRows(image.entryCounts(), image.scoreSums());
    std::cout.flush();
    return 0;
}

// Goes further than opening, which checks the checksum: the verify call throws at a fault in the
// structure, so the "ok" line is reached only when it returned normally.
int imageCheck(const std::string& file, const zyn::nlp::DictionaryImage& image) {
    try {
        zyn::nlp::verifyDictionaryImage(image);
    } catch (const std::runtime_error& e) {
        throw Failure(e.what());
    }
    std::cout << fmt::format("{}: ok ({} words, {} n-grams, {} shortcuts): dictionary image version {}, checksum and "
                             "structure verified\n",
                             file, countIn(image.entryCounts(), 1), ngramCount(image.entryCounts()),
                             countIn(image.entryCounts(), -1), zyn::nlp::image::formatVersion);
    return 0;
}

// A bar on standard error for long work, when it is a terminal.
class Progress {
  public:
    // Asks about standard error, not standard output, since that is where the bar goes;
    // redirecting the results of a command does not hide it. The answer is taken once and kept.
    explicit Progress(std::string what) : what_(std::move(what)), shown_(isatty(STDERR_FILENO) != 0) {}
    void operator()(uint64_t done, uint64_t total) {
        // Work of fewer than 100000 steps draws nothing. The test also keeps a total of 0 away
        // from the divisions below.
        if (!shown_ || total < 100000) return;
        const int width = 40;
        // Multiplies before dividing, in 64-bit unsigned arithmetic, so the fraction is not lost:
        // 50000 of 200000 gives 40 * 50000 / 200000 = 10 marks and 25%. done must not exceed
        // total, because width - filled is used as a string length.
        const int filled = static_cast<int>(width * done / total);
        std::cerr << fmt::format("\r{} [{}{}] {:3}%", what_, std::string(filled, '#'), std::string(width - filled, ' '),
                                 100 * done / total)
                  << std::flush;
        drawn_ = true;
    }
    // The bar is redrawn on one line with a carriage return, so the line is still open at the end.
    // The newline closes it, and is left out when nothing was drawn.
    ~Progress() {
        if (drawn_) std::cerr << "\n";
    }

  private:
    std::string what_;
    bool shown_;
    bool drawn_ = false;
};

// The dictionary in `path`: a text file read by the library's reader (its first error with its
// line), or an image turned back into trie records.
std::unique_ptr<zyn::nlp::LatinDictionary> dictionaryIn(const std::string& path) {
    // A text file is loaded by the same function as in info and check, so its errors read alike in
    // all of them.
    if (!zyn::nlp::isDictionaryImageFile(path)) return checkDictionaryFile(path);
    const ImagePointer image = openImage(path);
    auto dictionary = std::make_unique<zyn::nlp::LatinDictionary>(1);
    try {
        zyn::nlp::materializeDictionaryImage(*image, *dictionary);
    } catch (const std::runtime_error& e) {
        throw Failure(e.what());
    }
    return dictionary;
}

void addCompile(Commands& commands, CLI::App& dict) {
    struct Options {
        std::string in;
        std::string out;
    };
    // Shared by the two options, which fill it while parsing, and the lambda, which reads it
    // afterwards; a local object would be gone by then.
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        &dict, "compile",
        "Compiles a text dictionary into an image.\n"
        "Reads IN (a text dictionary, whose first error is reported with its line, or an image) and\n"
        "writes OUT, a dictionary image: the same entries and frequency tables in one file that a\n"
        "session maps read-only instead of loading it. OUT is replaced, never written in place: a new\n"
        "file is synced and renamed over it, so that a process that has OUT mapped keeps its bytes.\n"
        "Progress is shown on standard error for a large dictionary.",
        [o] {
            auto dictionary = dictionaryIn(o->in);
            std::string bytes;
            {
                // The inner block ends the bar's life, and so its line, before anything else is
                // printed.
                Progress progress("compiling");
                // The bar is captured by reference, so the callback may be copied freely: all
                // copies draw through one object, and only that one ends the line.
                bytes = zyn::nlp::buildDictionaryImage(
                    *dictionary, [&progress](uint64_t done, uint64_t total) { progress(done, total); });
            }
            // Reads the finished bytes back as an image before OUT is touched. An exception here
            // leaves OUT as it was, and the counts reported below come from the image, not from
            // the dictionary it was built from.
            const auto image = zyn::nlp::dictionaryImageFromBytes(bytes);
            try {
                zyn::nlp::writeDictionaryImageFile(bytes, o->out);
            } catch (const std::runtime_error& e) {
                throw Failure(e.what());
            }
            std::cout << fmt::format("wrote {}: {} bytes ({} words, {} n-grams, {} shortcuts)\n", o->out, bytes.size(),
                                     countIn(image->entryCounts(), 1), ngramCount(image->entryCounts()),
                                     countIn(image->entryCounts(), -1));
            return 0;
        });
    command.add_option("IN", o->in, "the text dictionary (or an image)")->required();
    command.add_option("OUT", o->out, "the image to write")->required();
}

void addDecompile(Commands& commands, CLI::App& dict) {
    struct Options {
        std::string image;
        std::string out;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        &dict, "decompile",
        "Turns a dictionary image back into a text dictionary.\n"
        "Writes the entries of IMAGE as a text dictionary to OUT (standard output for -), as a save\n"
        "writes them: compiling that text again gives the same image, byte for byte. OUT is replaced,\n"
        "never written in place.",
        [o] {
            // No test for the kind of file, unlike compile: IMAGE goes straight to openImage.
            const ImagePointer image = openImage(o->image);
            zyn::nlp::LatinDictionary dictionary(1);
            try {
                zyn::nlp::materializeDictionaryImage(*image, dictionary);
            } catch (const std::runtime_error& e) {
                throw Failure(e.what());
            }
            // Returns before the "wrote" line, so standard output carries the dictionary text
            // alone and can be piped.
            if (o->out == "-") {
                dictionary.serialize(std::cout);
                return 0;
            }
            // persistToDisk takes no path, so the target has to be set on the dictionary before
            // the call.
            dictionary.filePath = o->out;
            try {
                dictionary.persistToDisk();
            } catch (const std::runtime_error& e) {
                throw Failure(e.what());
            }
            std::cout << fmt::format("wrote {}: {} words, {} n-grams, {} shortcuts\n", o->out,
                                     countIn(image->entryCounts(), 1), ngramCount(image->entryCounts()),
                                     countIn(image->entryCounts(), -1));
            return 0;
        });
    command.add_option("IMAGE", o->image, "the dictionary image")->required();
    command.add_option("OUT", o->out, "the text dictionary to write, - for standard output")->required();
}

// Prints what was found and returns 0 even after warnings; check is the command whose exit code
// reflects them.
int info(const std::string& file, const zyn::nlp::LatinDictionary& dictionary, const FileSurvey& survey) {
    std::cout << fmt::format("file\t{}\nschema\t{}\nencoding\t{}\nsections\t{}\n", file,
                             survey.schema.value_or("none in the file"), survey.encoding.value_or("none in the file"),
                             survey.sectionList());
    printTypeRows(dictionary.entryCounts, dictionary.scoreSums);
    // Sends the table out before the warnings, which go to standard error, so that the two appear
    // in this order on a terminal.
    std::cout.flush();
    survey.warnAbout(file);
    return 0;
}

// Warnings come first because the result line depends on them: it says "ok" with code 0, or "read
// with warnings" with code 1.
int check(const std::string& file, const zyn::nlp::LatinDictionary& dictionary, const FileSurvey& survey) {
    const bool warned = survey.warnAbout(file);
    std::cout << fmt::format("{}: {} ({} words, {} n-grams, {} shortcuts) in sections: {}\n", file,
                             warned ? "read with warnings" : "ok", countOf(dictionary, 1),
                             ngramCount(dictionary.entryCounts), countOf(dictionary, -1), survey.sectionList());
    return warned ? 1 : 0;
}

void addBuild(Commands& commands, CLI::App& dict) {
    struct Options {
        std::string words;
        std::string ngramsFrom;
        int ngram = 3;
        int minCount = 1;
        std::string out;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        &dict, "build",
        "Builds a dictionary from word counts and a text.\n"
        "Builds a dictionary from a list of 'word count' lines, with n-grams (and sentence-start\n"
        "markers, as training puts them) counted from a plain text.",
        [o] {
            const std::string wordsPath = o->words;
            std::istringstream wordLines(readFileOrStdin(wordsPath));
            // Words in the order of the list. A word's id is its position here counted from 1,
            // which leaves 0 free to mean an unlisted word.
            std::vector<std::pair<std::string, long long>> words;
            std::map<std::string, int> idOf;  // exact form -> id
            std::map<std::string, int> idOfLower;
            std::string line;
            for (std::size_t lineNo = 1; std::getline(wordLines, line); ++lineNo) {
                zyn::str::trim(line);
                if (line.empty() || line[0] == '#') continue;
                // Splits at the last blank, so a word may hold spaces: "New York 12" gives "New
                // York" and 12.
                auto cut = line.find_last_of(" \t");
                long long count = 0;
                std::size_t used = 0;
                try {
                    // Thrown only to share the handler below with stoll, which throws for a
                    // missing or too large number. All of them end in the same message.
                    if (cut == std::string::npos) throw std::invalid_argument("no count");
                    count = std::stoll(line.substr(cut + 1), &used);
                } catch (const std::exception&) {
                    throw Failure(fmt::format("{}:{}: expected 'word count'", wordsPath, lineNo));
                }
                std::string word = line.substr(0, cut);
                zyn::str::trim(word);
                // stoll stops quietly at the first character that is no digit, so the length it
                // used is compared with the length of the tail. For "cat 12x" it uses 2 of 3
                // characters and the line is refused. A tab inside the word is refused because a
                // tab separates word and count in the text built below.
                if (word.empty() || used != line.size() - cut - 1 || count < 0 || word.find('\t') != std::string::npos) {
                    throw Failure(fmt::format("{}:{}: expected 'word count'", wordsPath, lineNo));
                }
                // Words are written at the start of a line, where '[' opens a section and '#' a
                // comment.
                if (word[0] == '[' || word[0] == '#') {
                    throw Failure(fmt::format("{}:{}: a word may not begin with '{}' in a dictionary file", wordsPath, lineNo, word[0]));
                }
                // Only exact repeats are refused. "Polish" and "polish" are two words with an id
                // each.
                if (idOf.count(word) != 0) {
                    throw Failure(fmt::format("{}:{}: '{}' is listed twice", wordsPath, lineNo, word));
                }
                words.emplace_back(word, count);
                // Must follow the emplace_back, so that the size is already the new word's id.
                // try_emplace then keeps the id of the first form listed for a lower-case
                // spelling.
                idOf[word] = static_cast<int>(words.size());
                idOfLower.try_emplace(lowercased(word), static_cast<int>(words.size()));
            }

            // Keyed by word ids from left to right. The map is sorted, so the same input gives the
            // n-grams in the same order each time.
            std::map<std::vector<int>, long long> ngrams;
            if (!o->ngramsFrom.empty()) {
                const std::string text = readFileOrStdin(o->ngramsFrom);
                for (const auto& sentence : splitSentences(text, icu::Locale::getEnglish())) {
                    // Positions before the sentence are start markers, as training puts them (the id of a
                    // one-byte control word is minus its byte).
                    const int startId = -static_cast<int>(static_cast<unsigned char>(zyn::nlp::ngramStartToken[0]));
                    // An n-gram of length n ending at the first word needs n - 1 places before it,
                    // so a length of 3 puts two markers in front.
                    std::vector<int> ids(static_cast<std::size_t>(o->ngram - 1), startId);
                    for (const auto& word : sentence) {
                        // The listed form, else the form listed first for the word in lower case; 0: unlisted.
                        auto exact = idOf.find(word);
                        // The second lookup is made only when the exact form is missing. With only
                        // "Paris" listed, "PARIS" is found through "paris" and counted as "Paris".
                        auto lower = exact == idOf.end() ? idOfLower.find(lowercased(word)) : idOfLower.end();
                        ids.push_back(exact != idOf.end() ? exact->second : lower != idOfLower.end() ? lower->second : 0);
                    }
                    // Each level adds one word on the left; an unlisted word (0) ends the n-grams there.
                    for (std::size_t end = static_cast<std::size_t>(o->ngram - 1); end < ids.size(); ++end) {
                        if (ids[end] == 0) continue;
                        // For a length of 3 and a sentence with ids 1 and 2, ids is [s, s, 1, 2]
                        // with s the start marker. The first word counts {s,1} and {s,s,1}, the
                        // second {1,2} and {s,1,2}.
                        for (int level = 2; level <= o->ngram; ++level) {
                            // Cannot go below 0: end is at least ngram - 1 and level at most
                            // ngram.
                            const std::size_t first = end + 1 - static_cast<std::size_t>(level);
                            if (ids[first] == 0) break;
                            ++ngrams[std::vector<int>(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                                      ids.begin() + static_cast<std::ptrdiff_t>(end + 1))];
                        }
                    }
                }
            }

            std::ostringstream text;
            text << "\n[words]\n";
            // The ids under [ngrams] are positions in this list, so the words must be written in
            // the order they were read.
            for (const auto& [word, count] : words) text << word << '\t' << count << '\n';
            text << "\n[ngrams]\n";
            for (const auto& [gram, count] : ngrams) {
                // An n-gram of three or more words was counted together with its shorter
                // right-hand part, so that part has at least the same count and is never dropped
                // while the longer one stays.
                if (count < o->minCount) continue;
                // Ids are joined by commas: {4,7} seen twice becomes "4,7", a tab and 2.
                for (std::size_t i = 0; i < gram.size(); ++i) text << (i > 0 ? "," : "") << gram[i];
                text << '\t' << count << '\n';
            }
            text << "\n[shortcuts]\n";
            zyn::nlp::LatinDictionary dictionary(1);
            std::istringstream in(text.str());
            // The text passes through the library's reader and the result is written by serialize,
            // so the output has the form the library gives it.
            dictionary.deserialize(in);
            if (!o->out.empty()) {
                const std::string& out = o->out;
                // Opening empties an existing file, so it is done only after the counting and
                // reading have succeeded.
                std::ofstream file(out, std::ios::binary);
                if (!file) throw Failure(fmt::format("{}: cannot write the dictionary", out));
                dictionary.serialize(file);
                // Closing writes out what is still buffered, so the state is tested again
                // afterwards; a full disk may show only at this point.
                file.close();
                if (!file) throw Failure(fmt::format("{}: cannot write the dictionary", out));
            } else {
                dictionary.serialize(std::cout);
            }
            return 0;
        });
    command.add_option("--words", o->words, "lines of a word and its count, separated by spaces or a tab")
        ->option_text("FILE")->required();
    command.add_option("--ngrams-from", o->ngramsFrom, "plain text to count the n-grams of the listed words in")
        ->option_text("TEXT");
    // The lower bound of 2 matters to the counting, which needs at least one marker before each
    // sentence.
    addNumber(command, "ngram", o->ngram, 2, 15, "longest n-gram to count, 2-15 (default 3)");
    addNumber(command, "min-count", o->minCount, 1, 1000000000, "leave out n-grams seen fewer than N times (default 1)");
    command.add_option("--out", o->out, "write the dictionary here (default: standard output)")->option_text("FILE");
}

}  // namespace

// Creates the group first, since each command is attached to it. info and check share one helper
// and differ only in the pair of functions they pass, one for text and one for images.
void addDictCommands(Commands& commands) {
    CLI::App& dict = commands.addGroup("dict", "Inspects, checks, builds, compiles or decompiles dictionary files.");
    addFileCommand(commands, dict, "info",
                   "What a dictionary file holds.\n"
                   "Prints its header as written (or that it has none), its sections with their entry lines,\n"
                   "entries per type and score sums. Content the reader ignores, and a file without sections,\n"
                   "are warned about on standard error. For an image: its format version, size, checksum,\n"
                   "sections, nodes and keys, then the same entries per type and score sums.",
                   info, imageInfo);
    addFileCommand(commands, dict, "check",
                   "Checks a dictionary file.\n"
                   "Loads it and reports the first error with its line number, or what it read: entries and\n"
                   "sections. Content the reader ignores, or a file without sections, is reported with a\n"
                   "warning and exit code 1. An image is opened with its checksum checked and its whole\n"
                   "structure walked; the first fault is reported with exit code 1.",
                   check, imageCheck);
    addBuild(commands, dict);
    addCompile(commands, dict);
    addDecompile(commands, dict);
}

}  // namespace zynkey_cli
