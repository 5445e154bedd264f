// zynkey suggest: the suggestions for a word, or next-word predictions.
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli.hpp"

namespace zynkey_cli {

// Registers the suggest subcommand and binds its options to a shared struct that its callback
// reads once the command line is parsed. The callback loads the session with the user dictionary
// for reading only, splits the context into words, asks the session for candidates and prints them
// as tab-separated lines or as one JSON array. Nothing is trained or saved on this path.
void addSuggestCommand(Commands& commands) {
    struct Options {
        std::string word;
        std::string context;
        int limit = 8;
        int ngram = 3;
        std::string casing = "as-is";
        bool allowOffensive = false;
        bool allowHidden = false;
        bool json = false;
    };
    // Shared, because the option bindings below and the callback both use the struct after this
    // function has returned; the callback keeps it alive through its own copy of the pointer.
    auto o = std::make_shared<Options>();
    CLI::App& command = commands.add(
        nullptr, "suggest",
        "Suggestions for a word, or next-word predictions.\n"
        "Prints the suggestions for WORD, one per line as text<TAB>confidence, best first.\n"
        "An empty WORD (\"\") asks for next-word predictions after --context.",
        [o, &commands] {
            SessionSetup setup = loadSession(commands.common(), UserDictionaryUse::read);
            // Any value but title and upper becomes 0, so a new mode needs a branch here as well
            // as a name in the --casing check.
            const int casing = o->casing == "title" ? 1 : o->casing == "upper" ? 12 : 0;
            const std::vector<std::string> context = splitWords(o->context, setup.session->config.primaryLocale);
            auto flags = makeFlags(o->limit, o->ngram, casing, o->allowOffensive, o->allowHidden);
            std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> results;
            setup.session->suggest(o->word, context, flags, results);
            // With no candidates the JSON branch still prints an empty array, [], while the text
            // branch prints nothing.
            if (o->json) {
                nlohmann::json array = nlohmann::json::array();
                for (const auto& candidate : results) array.push_back(*candidate);
                std::cout << array.dump(2) << "\n";
            } else {
                for (const auto& candidate : results) {
                    std::cout << fmt::format("{}\t{:.6f}\n", candidate->text, candidate->confidence);
                }
            }
            return 0;
        });
    command.add_option("WORD", o->word, "the word being typed (\"\" for next-word predictions)")->required();
    command.add_option("--context", o->context, "the words before WORD (default: none)")->option_text("TEXT");
    addNumber(command, "limit", o->limit, 0, 255, "at most N suggestions, 0-255 (default 8)");
    addNumber(command, "ngram", o->ngram, 0, 15, "highest n-gram level, the typed word included, 0-15 (default 3)");
    command.add_option("--casing", o->casing, "as-is, title or upper (default as-is)")
        ->option_text("MODE")->check(oneOf({"as-is", "title", "upper"}));
    command.add_flag("--allow-offensive", o->allowOffensive, "also suggest words marked possibly offensive");
    command.add_flag("--allow-hidden", o->allowHidden, "also suggest words marked hidden");
    command.add_flag("--json", o->json, "print a JSON array of suggestion candidates instead");
}

}  // namespace zynkey_cli
