// Shared pieces of the zynkey command-line tool: the command table, failures, locating the
// bundled data and the user's data folder, loading a session, saving dictionaries safely, and
// splitting text into sentences and words.
//
// Failures are reported by throwing Failure (a one-line message for the user, exit code 1) or
// UsageError (bad command line, exit code 2); main() prints "zynkey: <message>" and nothing else.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include <zynkey/zynkey.hpp>

namespace zynkey_cli {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A warning on standard error: "zynkey: warning: <message>".
void warn(const std::string& message);

// --- Command lines ------------------------------------------------------------------------

// The options every command takes, before or after its name (commands.cpp).
struct CommonOptions {
    std::string config;    // empty: the bundled configuration
    std::string icuData;   // empty: ICU's own data
    std::string userDict;  // empty: the configuration's user dictionary
    bool noUserDict = false;
};

// The table of commands: each command file adds its subcommand with add(), binding its options to
// variables that its run function reads once the command line has been parsed.
class Commands {
  public:
    explicit Commands(CLI::App& top);

    // A subcommand `name` of `parent` (the top level when null) with the common options and
    // --help; `run` is called when the command line chose it.
    CLI::App& add(CLI::App* parent, const std::string& name, const std::string& description,
                  std::function<int()> run);
    // A group of subcommands such as "dict": it runs nothing of its own.
    CLI::App& addGroup(const std::string& name, const std::string& description);

    const CommonOptions& common() const { return common_; }
    // The run function of the chosen subcommand, or null.
    std::function<int()> chosen() const;

  private:
    CLI::App& top_;
    CommonOptions common_;
    std::vector<std::pair<CLI::App*, std::function<int()>>> runs_;
};

// A validator for a whole number in [min, max] with the tool's own message.
CLI::Validator wholeNumber(long long min, long long max);
// A validator for one of the given words.
CLI::Validator oneOf(std::vector<std::string> choices);
// An option --NAME N of a whole number in [min, max].
void addNumber(CLI::App& command, const std::string& name, int& target, int min, int max, const std::string& help);

// The commands, one file each.
void addSuggestCommand(Commands& commands);
void addSpellCommand(Commands& commands);
void addTrainCommand(Commands& commands);
void addSyllablesCommand(Commands& commands);
void addDictCommands(Commands& commands);
void addReplCommand(Commands& commands);
void addEvalCommands(Commands& commands);
void addForgetCommands(Commands& commands);


// --- Places -------------------------------------------------------------------------------

std::filesystem::path executableDir();
// The bundled data folder: the build folder's data/ when the tool runs from the build folder it
// was built in (the source tree's files linked there, so edits count without a rebuild, beside
// the image the build makes), else <exe>/../share/zynkey.
std::filesystem::path bundledDataDir();
// <bundled data>/en/config.json; throws Failure when it is not there.
std::filesystem::path defaultConfigPath();
// <bundled data>/syllables/en.json (it may be missing).
std::filesystem::path defaultSyllableRulesPath();
// $XDG_DATA_HOME/zynkey, else ~/.local/share/zynkey (not created here).
std::filesystem::path userDataDir();

// --- Start-up, common to every command ----------------------------------------------------

// Loads --icu-data when given (before anything else touches ICU).
void initIcu(const CommonOptions& options);

// Checks a dictionary file with the library's own reader and throws Failure with
// "FILE:LINE: what is wrong" on the first error. Returns the loaded dictionary.
std::unique_ptr<zyn::nlp::LatinDictionary> checkDictionaryFile(const std::filesystem::path& path);

struct SessionSetup {
    std::unique_ptr<zyn::nlp::LatinNlpSession> session;
    std::filesystem::path configPath;
    // The user dictionary's file; empty with --no-user-dict.
    std::filesystem::path userDictionaryPath;
    // Why slot 0 cannot be saved (--no-user-dict, a folder that cannot be created); empty when it can.
    std::string userDictionaryUnsaved;
    // Changes per slot since loading or the last save (the session keeps the changes themselves
    // for merging saves).
    std::map<int, std::size_t> changes;

    // The dictionary in `slot`; throws Failure naming the configuration when the slot is empty.
    zyn::nlp::LatinDictionary& dictionary(int slot);
    // Counts a change that the caller has made through the session.
    void record(int slot) { changes[slot] += 1; }
    // Trains one sentence into `slot` and counts it.
    void train(int slot, const std::vector<std::string>& sentence, int ngramLevel);
    // The same, with the words at the positions `chosen` chosen explicitly by the user.
    void trainChosen(int slot, const std::vector<std::string>& sentence, int ngramLevel,
                     const std::vector<std::size_t>& chosen);

    // Saves the dictionary in `slot` with the library's merging save, without losing what
    // another process saved into the same file since this one loaded it. Throws Failure (file
    // unchanged) when the slot cannot be saved.
    void save(int slot);
    // Whether save(0) can write the user dictionary.
    bool userDictionarySavable() const { return userDictionaryUnsaved.empty(); }

    SessionSetup() = default;
    SessionSetup(SessionSetup&&) = default;
    SessionSetup& operator=(SessionSetup&&) = default;
    // Keeps the session alive until the process ends (see common.cpp).
    ~SessionSetup();
};

// Warns about what the load (or a merging save) of the user dictionary left out: one line
// "FILE:LINE: reason" per line left out (the first ones), then the report's summary.
void warnAbout(const zyn::nlp::UserDictionaryReport& report);

// The file of an empty dictionary.
std::string emptyDictionaryText();

// What a command does with the user dictionary.
enum class UserDictionaryUse {
    read,            // only reads it: nothing is created, renamed or written, and save(0) refuses
    save,            // saves it, and fails (with userDictionaryUnsaved) when it cannot
    saveIfPossible,  // saves it where it can, and otherwise runs without it after a warning
};

// Reads --config (or the bundled configuration), resolves its relative paths against the
// configuration file's folder (the user dictionary of the bundled configuration lies in the
// user's data folder instead; --user-dict and --no-user-dict override it), warns about the keys
// it does not know and loads the session. Nothing is created: a user dictionary that does not
// exist yet starts empty, and the first save creates it. When it could not be created, the
// session gets an empty one that is not saved (userDictionaryUnsaved says why; with
// saveIfPossible, a warning says so too). One that cannot be read is renamed aside by the
// library when the command saves; a reader leaves it as it is, with a warning.
SessionSetup loadSession(const CommonOptions& options, UserDictionaryUse use);

// One warning per key of `config` that the session does not read, naming the file and the key
// path.
void warnAboutUnknownKeys(const std::filesystem::path& configPath, const nlohmann::json& config);

// Creates the folder of a user dictionary that is about to be saved, when it is missing.
void createUserDictionaryFolder(const std::filesystem::path& path);

// Forgets `word` in the session, records it for saving and saves the user dictionary when that
// changed it; returns "removed", "blocked" or "not found".
std::string forgetAndSave(SessionSetup& setup, const std::string& word);

// --- Text ---------------------------------------------------------------------------------

// Splits text into sentences, each a list of words, with ICU's sentence and word break
// iterators for the locale; punctuation, spaces and symbols are not words.
std::vector<std::vector<std::string>> splitSentences(const std::string& text, const icu::Locale& locale);
// The words of a text, ignoring sentence boundaries.
std::vector<std::string> splitWords(const std::string& text, const icu::Locale& locale);

std::string readFileOrStdin(const std::string& path);  // "-" reads standard input
std::string readWholeFile(const std::filesystem::path& path);
// The parts with `separator` between each two.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);
std::string lowercased(std::string text);
bool hasInitialCapitalOrCaps(const std::string& word);

// The session's spell check with the lower-case retry that the evaluations measure: a word with
// an initial capital or in capitals that is not valid as typed is checked again in lower case,
// unless exact is set. (zynkey spell uses the library's running-text check instead,
// zyn::nlp::spellTextWord and spellText.)
zyn::nlp::SpellingResult spellLikeHost(zyn::nlp::LatinNlpSession& session, const std::string& word,
                                       const std::vector<std::string>& previousWords,
                                       zyn::nlp::SuggestionRequestFlags flags, bool exact);

zyn::nlp::SuggestionRequestFlags makeFlags(int limit, int ngram, int casing, bool allowOffensive, bool allowHidden);

}  // namespace zynkey_cli
