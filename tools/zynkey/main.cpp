// zynkey: the command-line front of libzynkey-native.
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

namespace {

using namespace zynkey_cli;

// The chosen command's words, e.g. "dict info"; empty at the top level.
std::string commandPath(const CLI::App& top) {
    std::string path;
    // Parsed subcommands stay recorded when parsing throws, so this also works while an error is
    // being reported.
    for (const CLI::App* app = &top; !app->get_subcommands().empty();) {
        app = app->get_subcommands().front();
        path += (path.empty() ? "" : " ") + app->get_name();
    }
    return path;
}

// Gives the app whose command was typed last, or top itself when none was; the reference stays
// valid as long as top does.
const CLI::App& deepest(const CLI::App& top) {
    const CLI::App* app = &top;
    while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
    return *app;
}

std::string subcommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // The always-true filter matters: with a filter CLI11 goes through every registered
    // subcommand, without one only the parsed ones.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
    return joined(names, ", ");
}

// One line for a command-line error, in the tool's words where CLI11's would be unclear.
std::string usageMessage(const CLI::App& top, const CLI::ParseError& error) {
    const std::string path = commandPath(top);
    const CLI::App& app = deepest(top);
    // For "dict info" this gives "(see zynkey dict info --help)" and the prefix "dict info: "; at
    // the top level it gives "(see zynkey --help)" and no prefix.
    const std::string see = fmt::format("(see zynkey {}--help)", path.empty() ? "" : path + " ");
    const std::string prefix = path.empty() ? "" : path + ": ";
    std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // Leftovers of the deepest command come first; only if it has none are those of the top
        // app used, which were typed before the command's name.
        std::vector<std::string> rest = app.remaining();
        if (rest.empty()) rest = top.remaining();
        const std::string first = rest.empty() ? std::string() : rest.front();
        // A lone "-" is an argument, the name readFileOrStdin takes for standard input, so an
        // option needs at least two characters.
        if (first.size() > 1 && first[0] == '-') {
            // An option before the command's name is one of the tool's, not the command's.
            if (app.remaining().empty()) return fmt::format("unknown option '{}' (see zynkey --help)", first);
            return fmt::format("{}unknown option '{}' {}", prefix, first, see);
        }
        // Where a command name could have stood, a stray word is reported as an unknown command; a
        // command without subcommands gets "unexpected argument" instead.
        if (path.empty() || !app.get_subcommands([](const CLI::App*) { return true; }).empty()) {
            return fmt::format("{}unknown command '{}' {}", prefix, first, see);
        }
        return fmt::format("{}unexpected argument '{}' {}", prefix, first, see);
    }
    // CLI11 also raises this error for a missing argument or option, so the second test keeps this
    // branch to apps that have subcommands.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
        !app.get_subcommands([](const CLI::App*) { return true; }).empty()) {
        // CLI11 checks requirements before leftovers, so a mistyped name under a group arrives
        // here and not as an ExtrasError: "dict foo" becomes "dict: unknown command 'foo'". A
        // leftover starting with a dash gets the "needs a command" text.
        const std::vector<std::string> rest = app.remaining();
        if (!rest.empty() && (rest.front().empty() || rest.front()[0] != '-')) {
            return fmt::format("{}unknown command '{}' {}", prefix, rest.front(), see);
        }
        return fmt::format("{}needs a command: {} {}", prefix, subcommandNames(app), see);
    }
    // This and the next two branches match CLI11's message wording; if that wording changes, they
    // no longer apply and the plain text at the end is used.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && what.rfind("--", 0) == 0 &&
        what.find(" missing") != std::string::npos) {
        // "--limit: 1 required INT missing"
        return fmt::format("{}option '{}' needs a value {}", prefix, what.substr(0, what.find(':')), see);
    }
    if (const auto excludes = what.find(" excludes "); dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr &&
                                                      excludes != std::string::npos) {
        // " excludes " is 10 characters long, so the second name starts 10 past its position: "--a
        // excludes --b" gives "options --a and --b".
        return fmt::format("{}options {} and {} cannot be given together", prefix, what.substr(0, excludes),
                           what.substr(excludes + 10));
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr && what.rfind("--", 0) == 0) {
        // "--limit: needs a whole number ..." -> "option '--limit' needs a whole number ..."
        const auto colon = what.find(": ");
        // Skipping two characters drops the colon and its space. The validators' messages start
        // with a verb so that they read on after the option's name.
        if (colon != std::string::npos) what = fmt::format("option '{}' {}", what.substr(0, colon), what.substr(colon + 2));
    }
    return prefix + what;
}

std::string versionText() {
    std::string text = fmt::format("zynkey {}\n", ZYNKEY_VERSION);
    const auto place = [](const std::filesystem::path& path) {
        std::error_code ec;
        return path.string() + (std::filesystem::exists(path, ec) ? "" : " (missing)");
    };
    text += fmt::format("data\t{}\n", place(bundledDataDir()));
    // The path is put together here because defaultConfigPath throws when the file is absent,
    // while this listing should show it as missing.
    text += fmt::format("configuration\t{}\n", place(bundledDataDir() / "en" / "config.json"));
    text += fmt::format("syllable rules\t{}\n", place(defaultSyllableRulesPath()));
    // Having no user data folder must not stop the version output, so the failure's text becomes
    // the value.
    try {
        text += fmt::format("user data\t{}\n", userDataDir().string());
    } catch (const Failure& e) {
        text += fmt::format("user data\tnone ({})\n", e.what());
    }
    return text;
}

}  // namespace

// Exit codes: 0 for help and version, 2 for a wrong command line, 1 for other failures, otherwise
// what the command returns.
int main(int argc, char** argv) {
    CLI::App app("zynkey: the native language core of a keyboard, at the command line.\n"
                 "Every command takes --config FILE (default: the bundled English configuration),\n"
                 "--icu-data FILE, --user-dict FILE and --no-user-dict, before or after the command's\n"
                 "name (zynkey --config my.json suggest hel), and --help.",
                 "zynkey");
    // Must come before the add calls below: it sets the formatter and defaults that subcommands
    // take over when they are created.
    Commands commands(app);
    app.set_help_flag("--help", "show this help and exit");
    bool version = false;
    app.add_flag("--version", version, "print the version and the data paths, and exit");
    addSuggestCommand(commands);
    addSpellCommand(commands);
    addTrainCommand(commands);
    addSyllablesCommand(commands);
    addDictCommands(commands);
    addReplCommand(commands);
    addEvalCommands(commands);
    addForgetCommands(commands);

    if (argc < 2) {
        std::cerr << app.help();
        return 2;
    }
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // CLI11 passes the request on to the parsed subcommand, so help asked after a
            // command's name describes that command. Both help handlers must stay ahead of the
            // ParseError one, their base class.
            std::cout << app.help();
            return 0;
        } catch (const CLI::CallForAllHelp&) {
            std::cout << app.help("", CLI::AppFormatMode::All);
            return 0;
        } catch (const CLI::ParseError& e) {
            // Thrown from the inner handler so that the outer try prints it and returns 2, like
            // the other usage errors.
            throw UsageError(usageMessage(app, e));
        }
        // The two may come from both sides of the command's name, where CLI11 cannot see both.
        if (commands.common().noUserDict && !commands.common().userDict.empty()) {
            const std::string path = commandPath(app);
            throw UsageError(fmt::format("{}options --user-dict and --no-user-dict cannot be given together",
                                         path.empty() ? "" : path + ": "));
        }
        // Tested before the command is looked up, so --version wins over a command given with it,
        // which then does not run.
        if (version) {
            std::cout << versionText();
            return 0;
        }
        auto run = commands.chosen();
        // Reached when only options were given, such as "zynkey --config F"; it ends like a call
        // without arguments, with help on stderr.
        if (!run) {
            std::cerr << app.help();
            return 2;
        }
        initIcu(commands.common());  // before anything else touches ICU
        return run();
    } catch (const UsageError& e) {
        // Has to precede the general handler, which would otherwise be able to take a usage error
        // and return 1.
        std::cerr << "zynkey: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zynkey: " << e.what() << '\n';
        return 1;
    }
}
