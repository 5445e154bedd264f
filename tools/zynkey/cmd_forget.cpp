// zynkey forget and zynkey unforget: make words go away from the suggestions, and bring blocked
// ones back. Both save the user dictionary when they changed it.
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

namespace {

const CommandDefinition forgetCommand{
    "forget",
    "[options] WORD...",
    "Forgets each WORD and saves the user dictionary: it is no longer suggested or predicted.\n"
    "A word only the user dictionary held is removed with its n-grams (training brings it\n"
    "back); a word of a base dictionary is blocked instead (unforget brings it back).\n"
    "Prints word<TAB>removed|blocked|not found for each.",
    {}};

const CommandDefinition unforgetCommand{
    "unforget",
    "[options] WORD...",
    "Lifts the block that forget put on each WORD and saves the user dictionary.\n"
    "Prints word<TAB>unblocked|not blocked for each.",
    {}};

const char* outcomeText(zyn::nlp::LatinNlpSession::ForgetOutcome outcome) {
    using Outcome = zyn::nlp::LatinNlpSession::ForgetOutcome;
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

// Loads the session, applies `change` to every word, prints one line per word and saves the
// user dictionary when a word changed it.
template <class Change>
int changeWords(const CommandDefinition& definition, const std::vector<std::string>& argv, const Change& change) {
    Args args(definition, argv);
    if (args.help) {
        std::cout << helpText(definition);
        return 0;
    }
    if (args.positional.empty()) throw UsageError(fmt::format("{}: needs at least one WORD", definition.name));
    initIcu(args);
    SessionSetup setup = loadSession(args);
    bool changed = false;
    for (const std::string& word : args.positional) {
        const auto [text, changedThis] = change(*setup.session, word);
        changed = changed || changedThis;
        std::cout << word << '\t' << text << '\n';
    }
    if (changed) saveDictionary(*setup.session->state.dictionaries[0]);
    return 0;
}

}  // namespace

std::string forgetAndSave(zyn::nlp::LatinNlpSession& session, const std::string& word) {
    const auto outcome = session.forget(word);
    if (outcome != zyn::nlp::LatinNlpSession::ForgetOutcome::nothingToForget) {
        saveDictionary(*session.state.dictionaries[0]);
    }
    return outcomeText(outcome);
}

int runForget(const std::vector<std::string>& argv) {
    return changeWords(forgetCommand, argv, [](zyn::nlp::LatinNlpSession& session, const std::string& word) {
        const auto outcome = session.forget(word);
        return std::pair{outcomeText(outcome), outcome != zyn::nlp::LatinNlpSession::ForgetOutcome::nothingToForget};
    });
}

int runUnforget(const std::vector<std::string>& argv) {
    return changeWords(unforgetCommand, argv, [](zyn::nlp::LatinNlpSession& session, const std::string& word) {
        const bool changed = session.unforget(word);
        return std::pair{changed ? "unblocked" : "not blocked", changed};
    });
}

}  // namespace zynkey_cli
