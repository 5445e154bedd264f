// zynkey: the command-line front of libzynkey-native.
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

namespace {

const char* const usage =
    "usage: zynkey COMMAND [options] ...\n\n"
    "commands:\n"
    "  suggest WORD             suggestions for a word (\"\" for next-word predictions)\n"
    "  spell [WORD...]          spell-check words, or lines of standard input\n"
    "  train FILE|-             learn from plain text\n"
    "  syllables --rules FILE WORD...\n"
    "                           divide words into syllables\n"
    "  dict info|check|build    inspect, check or build dictionary files\n"
    "  repl                     an interactive keyboard\n"
    "  forget WORD...           stop suggesting words (saves the user dictionary)\n"
    "  unforget WORD...         suggest blocked words again\n"
    "  eval misspellings|valid|nextword FILE\n"
    "                           quality figures on word lists\n\n"
    "Every command takes --config FILE (default: the bundled English configuration),\n"
    "--icu-data FILE and --help.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace zynkey_cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << usage;
            return 0;
        }
        if (command == "suggest") return runSuggest(rest);
        if (command == "spell") return runSpell(rest);
        if (command == "train") return runTrain(rest);
        if (command == "syllables") return runSyllables(rest);
        if (command == "dict") return runDict(rest);
        if (command == "repl") return runRepl(rest);
        if (command == "eval") return runEval(rest);
        if (command == "forget") return runForget(rest);
        if (command == "unforget") return runUnforget(rest);
        throw UsageError(fmt::format("unknown command '{}' (see zynkey --help)", command));
    } catch (const UsageError& e) {
        std::cerr << "zynkey: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zynkey: " << e.what() << '\n';
        return 1;
    }
}
