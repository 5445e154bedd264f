// The command table on CLI11: the options every command shares, the help layout, and the
// whole-number validator with the tool's wording.
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>

#include "cli.hpp"

namespace zynkey_cli {

// Sets up the command-line parser and the argument checks used with it. The Commands constructor
// readies the top-level app, then add and addGroup hang commands under it, so the defaults set
// first reach what follows. The shared options on the top app and on each runnable command write
// into one CommonOptions. After parsing, chosen follows the parsed commands down to the deepest
// and finds its callable by the app's address. The validators answer with an empty string to
// accept a value and with message text to refuse it.
void warn(const std::string& message) { std::cerr << "zynkey: warning: " << message << '\n'; }

namespace {

// Help as "usage: zynkey COMMAND [options] ARGS", the description, then the options.
class HelpFormatter : public CLI::Formatter {
  public:
    // CLI11 looks these labels up by exact key and prints the key itself when none is set, so the
    // left-hand spellings must stay CLI11's own.
    HelpFormatter() {
        label("Usage", "usage");
        label("OPTIONS", "options");
        label("SUBCOMMAND", "COMMAND");
        label("Subcommands", "commands");
        label("Positionals", "arguments");
        column_width(28);
    }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        // Help for all commands comes back here once per listed subcommand in Sub mode, which
        // wants the compact nested block and not a full page.
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::string out = make_usage(app, name) + "\n";
        if (!app->get_description().empty()) out += app->get_description() + "\n";
        out += make_positionals(app);
        out += make_groups(app, mode);
        out += make_subcommands(app, mode);
        out += make_footer(app);
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out;
    }
    // A command in a list: its name and the first line of its description.
    std::string make_subcommand(const CLI::App* sub) const override {
        const std::string& description = sub->get_description();
        // The two leading spaces count towards the column: at width 28 a name is padded to 26, so
        // "suggest" gets 19 spaces after it. A longer name is not cut and runs straight into its
        // description. Without a newline, find gives npos and substr keeps the whole text.
        return fmt::format("  {:<{}}{}\n", sub->get_name(), get_column_width() - 2,
                           description.substr(0, description.find('\n')));
    }
    // The value's placeholder only (FILE, N): no type names, defaults or option relations.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_option_text().empty()) return "";
        return " " + option->get_option_text();
    }
};

}  // namespace

namespace {

// The options every command takes, on `app`. They are taken before the command as well
// (zynkey --config F suggest hel): both places set the same variables, and where an option is
// given in both, the one after the command counts.
void addCommonOptions(CLI::App& app, CommonOptions& common) {
    app.add_option("--config", common.config,
                   "session configuration, its relative paths read against its folder (default: the bundled English "
                   "one, with the user dictionary in the user's data folder)")
        ->option_text("FILE");
    app.add_option("--icu-data", common.icuData, "ICU common data file to load before anything else")
        ->option_text("FILE");
    auto* userDict = app.add_option("--user-dict", common.userDict,
                                    "user dictionary to use instead of the configuration's (created by the first save)")
                         ->option_text("FILE");
    // The exclusion holds only between options of this same app; main repeats the test for a pair
    // split across the command's name.
    app.add_flag("--no-user-dict", common.noUserDict, "run with an empty user dictionary that is never saved")
        ->excludes(userDict);
}

}  // namespace

Commands::Commands(CLI::App& top) : top_(top) {
    top_.formatter(std::make_shared<HelpFormatter>());
    // CLI11 copies these defaults into an option when it is added, so they must be set before
    // addCommonOptions. TakeLast lets a repeated option replace the earlier value where CLI11
    // would otherwise report an error.
    top_.option_defaults()->group("options")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Zero commands must pass the parser so that --version works alone; main deals with a missing
    // command itself.
    top_.require_subcommand(0, 1);
    addCommonOptions(top_, common_);
}

// A null parent puts the command at the top level. The returned reference is for adding the
// command's own options and arguments; the parent app keeps ownership.
CLI::App& Commands::add(CLI::App* parent, const std::string& name, const std::string& description,
                        std::function<int()> run) {
    CLI::App* command = (parent != nullptr ? parent : &top_)->add_subcommand(name, description);
    command->group("commands");
    command->option_defaults()->group("options")->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    command->set_help_flag("--help", "show this help and exit");
    addCommonOptions(*command, common_);
    runs_.emplace_back(command, std::move(run));
    return *command;
}

// A group has no callable and no shared options of its own. Requiring exactly one subcommand makes
// the group's bare name a parse error, which usageMessage words as "needs a command".
CLI::App& Commands::addGroup(const std::string& name, const std::string& description) {
    CLI::App* group = top_.add_subcommand(name, description);
    group->group("commands");
    group->option_defaults()->group("options");
    group->set_help_flag("--help", "show this help and exit");
    group->require_subcommand(1);
    return *group;
}

// Without a filter, get_subcommands lists only what was parsed, so "dict info" leads from the top
// app through dict to info. The result is an empty function when no registered command was
// reached, and callers must test it before calling.
std::function<int()> Commands::chosen() const {
    const CLI::App* app = &top_;
    while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
    for (const auto& [command, run] : runs_) {
        if (command == app) return run;
    }
    return nullptr;
}

CLI::Validator wholeNumber(long long min, long long max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            char* end = nullptr;
            // strtoll leaves errno alone on success, so an old error would otherwise refuse a good
            // number.
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            // Empty text needs its own test because its end pointer also rests on the terminator.
            // "12x" stops at the x, and a value too large for long long sets errno even if the
            // clamped result lies within the bounds.
            if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
                return fmt::format("needs a whole number from {} to {}, not '{}'", min, max, text);
            }
            return "";
        },
        fmt::format("{}-{}", min, max));
}

// Needs at least one choice, since the message starts from the first. Matching is exact, including
// case.
CLI::Validator oneOf(std::vector<std::string> choices) {
    return CLI::Validator(
        [choices](std::string& text) -> std::string {
            for (const auto& choice : choices) {
                if (text == choice) return "";
            }
            std::string list = choices.front();
            // The last choice is joined with "or", the others with commas: a, b, c gives "a, b or
            // c", and two choices give "a or b".
            for (std::size_t i = 1; i < choices.size(); ++i) list += (i + 1 == choices.size() ? " or " : ", ") + choices[i];
            return fmt::format("must be {}, not '{}'", list, text);
        },
        "");
}

// The bounds are ints, so text that passes the check also fits the target. The target must outlive
// parsing and keeps its initial value when the option is absent.
void addNumber(CLI::App& command, const std::string& name, int& target, int min, int max, const std::string& help) {
    command.add_option("--" + name, target, help)->option_text("N")->check(wholeNumber(min, max));
}

}  // namespace zynkey_cli
