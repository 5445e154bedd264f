// Shared pieces of the zynkey command-line tool: option parsing, failures, locating the bundled
// data and the user's data folder, loading a session, and splitting text into sentences and words.
//
// Failures are reported by throwing Failure (a one-line message for the user, exit code 1) or
// UsageError (bad command line, exit code 2); main() prints "zynkey: <message>" and nothing else.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include <zynkey/zynkey.hpp>

namespace zynkey_cli {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Command lines ------------------------------------------------------------------------

struct OptionDefinition {
    std::string name;   // without the leading dashes, e.g. "limit"
    std::string value;  // placeholder of the value (e.g. "N"); empty for a flag
    std::string help;
};

struct CommandDefinition {
    std::string name;   // e.g. "suggest" or "dict info"
    std::string usage;  // the arguments after the name, e.g. "[options] WORD"
    std::string summary;
    std::vector<OptionDefinition> options;  // --config, --icu-data and --help are added to every command
};

class Args {
  public:
    // Parses argv against the definition; throws UsageError for an unknown option or a missing value.
    Args(const CommandDefinition& definition, const std::vector<std::string>& argv);

    bool help = false;
    std::vector<std::string> positional;

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::string get(const std::string& name, const std::string& fallback = "") const;
    // An integer option in [min, max]; throws UsageError naming the option otherwise.
    int getInt(const std::string& name, int fallback, int min, int max) const;

  private:
    std::string command_;
    std::map<std::string, std::string> values_;
};

std::string helpText(const CommandDefinition& definition);

// --- Places -------------------------------------------------------------------------------

std::filesystem::path executableDir();
// The bundled English configuration: <exe>/../share/zynkey/en/config.json after installation,
// <build>/share/zynkey/en/config.json in the build tree.
std::filesystem::path defaultConfigPath();
// $XDG_DATA_HOME/zynkey, else ~/.local/share/zynkey (created when missing).
std::filesystem::path userDataDir();

// --- Start-up, common to every command ----------------------------------------------------

// Loads --icu-data when given (before anything else touches ICU).
void initIcu(const Args& args);

// Checks a dictionary file with the library's own reader and throws Failure with
// "FILE:LINE: what is wrong" on the first error. Returns the loaded dictionary.
std::unique_ptr<zyn::nlp::LatinDictionary> checkDictionaryFile(const std::filesystem::path& path);

struct SessionSetup {
    std::unique_ptr<zyn::nlp::LatinNlpSession> session;
    std::filesystem::path configPath;
    std::filesystem::path userDictionaryPath;

    SessionSetup() = default;
    SessionSetup(SessionSetup&&) = default;
    SessionSetup& operator=(SessionSetup&&) = default;
    // Keeps the session alive until the process ends (see common.cpp).
    ~SessionSetup();
};

// Reads --config (or the bundled configuration), resolves its relative paths (base dictionaries
// against the configuration's folder, the user dictionary against the user's data folder, where
// it is created empty on first use) and loads the session.
SessionSetup loadSession(const Args& args);

// Saves a dictionary in place; throws Failure naming the file when that fails.
void saveDictionary(zyn::nlp::LatinDictionary& dictionary);

// --- Text ---------------------------------------------------------------------------------

// Splits text into sentences, each a list of words, with ICU's sentence and word break
// iterators for the locale; punctuation, spaces and symbols are not words.
std::vector<std::vector<std::string>> splitSentences(const std::string& text, const icu::Locale& locale);
// The words of a text, ignoring sentence boundaries.
std::vector<std::string> splitWords(const std::string& text, const icu::Locale& locale);

std::string readFileOrStdin(const std::string& path);  // "-" reads standard input
// The parts with `separator` between each two.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);
std::string lowercased(std::string text);
bool hasInitialCapitalOrCaps(const std::string& word);

// --- Commands -----------------------------------------------------------------------------

int runSuggest(const std::vector<std::string>& argv);
int runSpell(const std::vector<std::string>& argv);
int runTrain(const std::vector<std::string>& argv);
int runSyllables(const std::vector<std::string>& argv);
int runDict(const std::vector<std::string>& argv);
int runRepl(const std::vector<std::string>& argv);
int runEval(const std::vector<std::string>& argv);
int runForget(const std::vector<std::string>& argv);
int runUnforget(const std::vector<std::string>& argv);

// Forgets `word` in the session and saves the user dictionary when that changed it; returns
// "removed", "blocked" or "not found".
std::string forgetAndSave(zyn::nlp::LatinNlpSession& session, const std::string& word);

// Spell check as a keyboard host answers it: a word with an initial capital or in capitals that
// is not valid as typed is checked again in lower case, unless exact is set.
zyn::nlp::SpellingResult spellLikeHost(zyn::nlp::LatinNlpSession& session, const std::string& word,
                                       const std::vector<std::string>& previousWords,
                                       zyn::nlp::SuggestionRequestFlags flags, bool exact);

zyn::nlp::SuggestionRequestFlags makeFlags(int limit, int ngram, int casing, bool allowOffensive, bool allowHidden);

}  // namespace zynkey_cli
