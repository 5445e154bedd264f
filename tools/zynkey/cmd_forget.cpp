// zynkey forget and zynkey unforget: make words go away from the suggestions, and bring blocked
// ones back. Both save the user dictionary when they changed it, merged as every save is.
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

using Outcome = zyn::nlp::LatinNlpSession::ForgetOutcome;

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::removed:
            return "removed";
        case Outcome::blocked:
            return "blocked";
        case Outcome::nothingToForget:
            break;
    }
    return "not found";
}

// Forgets the word in the session and counts it for the save; the outcome's text.
std::string forget(SessionSetup& setup, const std::string& word) {
    const Outcome outcome = setup.session->forget(word);
    if (outcome != Outcome::nothingToForget) {
        setup.record(0);
    }
    return outcomeText(outcome);
}

std::string unforget(SessionSetup& setup, const std::string& word) {
    const bool changed = setup.session->unforget(word);
    if (changed) {
        setup.record(0);
    }
    return changed ? "unblocked" : "not blocked";
}

// A command that applies `change` to every WORD, prints one line per word and saves the user
// dictionary when a word changed it.
void addWordsCommand(Commands& commands, const std::string& name, const std::string& description,
                     std::string (*change)(SessionSetup&, const std::string&)) {
    auto words = std::make_shared<std::vector<std::string>>();
    CLI::App& command = commands.add(nullptr, name, description, [words, change, &commands, name] {
        SessionSetup setup = loadSession(commands.common(), UserDictionaryUse::save);
        if (!setup.userDictionarySavable()) throw Failure(fmt::format("{}: cannot save: {}", name, setup.userDictionaryUnsaved));
        setup.dictionary(0);
        for (const std::string& word : *words) std::cout << word << '\t' << change(setup, word) << '\n';
        if (setup.changes[0] != 0) setup.save(0);
        return 0;
    });
    command.add_option("WORD", *words, "the words")->required();
}

}  // namespace

std::string forgetAndSave(SessionSetup& setup, const std::string& word) {
    const std::string outcome = forget(setup, word);
    if (setup.changes[0] != 0 && setup.userDictionarySavable()) setup.save(0);
    return outcome;
}

void addForgetCommands(Commands& commands) {
    addWordsCommand(commands, "forget",
                    "Stops suggesting words (saves the user dictionary).\n"
                    "Forgets each WORD and saves the user dictionary: it is no longer suggested or predicted.\n"
                    "A word only the user dictionary held is removed with its n-grams (training brings it\n"
                    "back); a word of a base dictionary is blocked instead (unforget brings it back).\n"
                    "Prints word<TAB>removed|blocked|not found for each.",
                    forget);
    addWordsCommand(commands, "unforget",
                    "Suggests blocked words again (saves the user dictionary).\n"
                    "Lifts the block that forget put on each WORD and saves the user dictionary.\n"
                    "Prints word<TAB>unblocked|not blocked for each.",
                    unforget);
}

}  // namespace zynkey_cli
