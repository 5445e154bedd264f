// zynkey train: learns from plain text, and saves only when asked to.
#include <chrono>
#include <iostream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

// The lines of a text as sentences of space-separated words (empty lines left out).
std::vector<std::vector<std::string>> splitLines(const std::string& text) {
    std::vector<std::vector<std::string>> sentences;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> sentence;
        // Extraction skips any run of whitespace, so tabs and the carriage return of a CRLF line
        // never end up in a word: "a  b\r" gives a and b. A line of blanks alone gives an empty
        // sentence, which is dropped below.
        for (std::string word; words >> word;) sentence.push_back(word);
        if (!sentence.empty()) sentences.push_back(std::move(sentence));
    }
    return sentences;
}

// Redraws one bar in place, as \r returns to the start of the line; it goes to standard error so
// that the results on standard output stay free of it. For 500 of 2000 it draws 10 marks and 30
// spaces at 25%. A total of 0 counts as complete, which avoids dividing by zero. done must not
// exceed total, or the count of spaces would turn negative.
void progress(std::size_t done, std::size_t total) {
    const int width = 40;
    const int filled = total == 0 ? width : static_cast<int>(width * done / total);
    std::cerr << fmt::format("\r[{}{}] {:3}% {}/{} sentences", std::string(filled, '#'), std::string(width - filled, ' '),
                             total == 0 ? 100 : 100 * done / total, done, total)
              << std::flush;
}

}  // namespace

// Registers the train subcommand. Its callback settles whether saving is allowed and which day
// applies before the first sentence is trained, so a refused run stops without learning anything;
// the dictionary file is written last, and only with --save.
void addTrainCommand(Commands& commands) {
    struct Options {
        std::string file;
        int ngram = 3;
        int dictionary = 0;
        bool save = false;
        bool force = false;
        bool lines = false;
        std::string day;
    };
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "train",
        "Learns from plain text; saves only with --save.\n"
        "Learns from plain text (a file, or standard input for -): the text is split into sentences\n"
        "and words with ICU's break iterators, and each sentence trains the dictionary. Nothing is\n"
        "written without --save; saving into a base dictionary (slot 1 and up) also needs --force.",
        [o, &commands] {
            const std::string text = readFileOrStdin(o->file);
            // Without --save nothing is written, not even a user dictionary set aside.
            SessionSetup setup =
                loadSession(commands.common(), o->save ? UserDictionaryUse::save : UserDictionaryUse::read);
            zyn::nlp::LatinDictionary& dictionary = setup.dictionary(o->dictionary);
            // The user dictionary's path comes from the setup rather than from the dictionary
            // object. It may be empty, which the in-memory message below allows for.
            const std::string path =
                o->dictionary == 0 ? setup.userDictionaryPath.string() : dictionary.filePath.string();
            // --force matters only together with --save and a slot other than 0: training a base
            // dictionary in memory needs no permission.
            if (o->save && o->dictionary != 0 && !o->force) {
                throw UsageError(fmt::format("train: dictionary {} is a base dictionary ({}): saving into it needs --force",
                                             o->dictionary, path));
            }
            if (o->save && o->dictionary == 0 && !setup.userDictionaryUnsaved.empty()) {
                throw Failure(fmt::format("train: cannot --save: {}", setup.userDictionaryUnsaved));
            }
            if (!o->day.empty()) {
                // The day the text was committed on, for the configuration's learning keys.
                const std::optional<int32_t> day = zyn::nlp::usage_days::parse(o->day);
                if (!day) throw UsageError(fmt::format("train: --day {}: expected a date YYYY-MM-DD", o->day));
                // The parsed day is used as a count of whole days from the clock's epoch, so 1
                // stands for the instant 24 hours after it.
                const auto at = std::chrono::system_clock::time_point(std::chrono::hours(24) * *day);
                // The time is captured by value, so the clock outlives this block and stands still
                // for the whole run. It has to be set before the training loop for the sentences
                // to be learnt under that day.
                setup.session->setClock([at] { return at; });
            }
            const auto sentences = o->lines ? splitLines(text) : splitSentences(text, setup.session->config.primaryLocale);
            // The bar is drawn only on a terminal, so a redirected error stream is not filled with
            // redraws, and only for texts long enough to make one wait.
            const bool showProgress = isatty(STDERR_FILENO) && sentences.size() >= 2000;
            std::size_t words = 0;
            for (std::size_t i = 0; i < sentences.size(); ++i) {
                setup.train(o->dictionary, sentences[i], o->ngram);
                words += sentences[i].size();
                // Drawn at every 500th index, so 2000 sentences show 0, 500, 1000 and 1500; the
                // call after the loop draws the full bar.
                if (showProgress && (i % 500 == 0)) progress(i, sentences.size());
            }
            if (showProgress) {
                progress(sentences.size(), sentences.size());
                std::cerr << '\n';
            }
            // Returning here skips the save below, so what was learnt goes away with the session
            // setup when the callback ends.
            if (!o->save) {
                std::cout << fmt::format(
                    "trained {} sentences, {} words into dictionary {} in memory only: nothing changed on disk "
                    "(--save keeps them in {})\n",
                    sentences.size(), words, o->dictionary,
                    path.empty() ? "a user dictionary" : path);
                return 0;
            }
            std::cout << fmt::format("trained {} sentences, {} words into dictionary {} ({})\n", sentences.size(), words,
                                     o->dictionary, path);
            // If saving throws, the "saved" line is not printed, although the training summary
            // already is; only "saved" tells that the file was written.
            setup.save(o->dictionary);
            std::cout << fmt::format("saved {}\n", path);
            return 0;
        });
    command.add_option("FILE", o->file, "the text to learn from (- for standard input)")->required();
    addNumber(command, "ngram", o->ngram, 0, 15, "longest n-gram to train, in words, 0-15 (default 3)");
    command.add_option("--dictionary", o->dictionary, "dictionary slot to train: 0 is the user dictionary (default 0)")
        ->option_text("ID")->check(wholeNumber(0, 127));
    command.add_flag("--save", o->save, "save the trained dictionary afterwards");
    command.add_flag("--force", o->force, "with --save: allow saving into a base dictionary");
    command.add_flag("--lines", o->lines,
                     "each line is one committed sentence of words separated by spaces, taken as they are");
    command.add_option("--day", o->day, "the day the text was committed on, YYYY-MM-DD (default: today; for the "
                                        "configuration's learning keys)")
        ->option_text("DATE");
}

}  // namespace zynkey_cli
