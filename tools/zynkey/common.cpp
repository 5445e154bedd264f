// Option parsing, places, session loading and text splitting shared by the commands.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "cli.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace zynkey_cli {

// --- Command lines ------------------------------------------------------------------------

namespace {

std::vector<OptionDefinition> withCommonOptions(const CommandDefinition& definition) {
    std::vector<OptionDefinition> all = definition.options;
    all.push_back({"config", "FILE", "session configuration (default: the bundled English one)"});
    all.push_back({"icu-data", "FILE", "ICU common data file to load before anything else"});
    all.push_back({"help", "", "show this help"});
    return all;
}

}  // namespace

Args::Args(const CommandDefinition& definition, const std::vector<std::string>& argv) : command_(definition.name) {
    const auto options = withCommonOptions(definition);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.rfind("--", 0) != 0) {
            if (!optionsEnded && arg.size() >= 2 && arg[0] == '-' && arg != "-") {
                throw UsageError(fmt::format("{}: unknown option '{}' (see zynkey {} --help)", definition.name, arg, definition.name));
            }
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const OptionDefinition* found = nullptr;
        for (const auto& option : options) {
            if (option.name == name) found = &option;
        }
        if (found == nullptr) {
            throw UsageError(fmt::format("{}: unknown option '--{}' (see zynkey {} --help)", definition.name, name, definition.name));
        }
        if (found->value.empty()) {
            if (value) throw UsageError(fmt::format("{}: option '--{}' takes no value", definition.name, name));
            if (name == "help") help = true;
            values_[name] = "";
        } else {
            if (!value) {
                if (i + 1 >= argv.size()) {
                    throw UsageError(fmt::format("{}: option '--{}' needs a value {}", definition.name, name, found->value));
                }
                value = argv[++i];
            }
            values_[name] = *value;
        }
    }
}

std::string Args::get(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

int Args::getInt(const std::string& name, int fallback, int min, int max) const {
    auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    const std::string& text = it->second;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw UsageError(fmt::format("{}: option '--{}' needs a whole number from {} to {}, not '{}'", command_, name,
                                     min, max, text));
    }
    return static_cast<int>(value);
}

std::string helpText(const CommandDefinition& definition) {
    std::string text = fmt::format("usage: zynkey {} {}\n\n{}\n\noptions:\n", definition.name, definition.usage, definition.summary);
    for (const auto& option : withCommonOptions(definition)) {
        std::string left = "--" + option.name + (option.value.empty() ? "" : " " + option.value);
        text += fmt::format("  {:<24} {}\n", left, option.help);
    }
    return text;
}

// --- Places -------------------------------------------------------------------------------

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
}

fs::path defaultConfigPath() {
    const fs::path exeDir = executableDir();
    const fs::path candidates[] = {
        exeDir / ".." / "share" / "zynkey" / "en" / "config.json",        // <prefix>/bin/zynkey
        exeDir / ".." / ".." / "share" / "zynkey" / "en" / "config.json",  // <build>/tools/zynkey/zynkey
    };
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal();
    }
    throw Failure(fmt::format("{}: bundled configuration not found (give one with --config FILE)",
                              candidates[0].lexically_normal().string()));
}

fs::path userDataDir() {
    fs::path dir;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) {
        dir = fs::path(xdg) / "zynkey";
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') throw Failure("cannot find the user's data folder: neither XDG_DATA_HOME nor HOME is set");
        dir = fs::path(home) / ".local" / "share" / "zynkey";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Failure(fmt::format("{}: cannot create the user data folder: {}", dir.string(), ec.message()));
    return dir;
}

// --- Start-up -----------------------------------------------------------------------------

void initIcu(const Args& args) {
    if (!args.has("icu-data")) return;
    const std::string path = args.get("icu-data");
    UErrorCode status = zyn::icuext::loadAndSetCommonData(path);
    if (U_FAILURE(status)) {
        throw Failure(fmt::format("{}: cannot load ICU data ({})", path,
                                  status == U_FILE_ACCESS_ERROR ? "missing, unreadable or empty file" : u_errorName(status)));
    }
}

namespace {

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(fmt::format("{}: cannot open file: {}", path.string(), std::strerror(errno)));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The 1-based line number of the line the reader was on when it stopped at stream position pos
// (-1: the stream ended, so the failing line was the last one).
std::size_t lineAt(const std::string& text, std::streamoff pos) {
    std::size_t end = pos < 0 ? text.size() : static_cast<std::size_t>(pos);
    std::size_t lines = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n');
    bool endsAtNewline = end > 0 && text[end - 1] == '\n';
    return endsAtNewline ? lines : lines + 1;
}

}  // namespace

std::unique_ptr<zyn::nlp::LatinDictionary> checkDictionaryFile(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw Failure(fmt::format("{}: no such file", path.string()));
    if (fs::is_directory(path, ec)) throw Failure(fmt::format("{}: is a folder, not a dictionary file", path.string()));
    const std::string text = readWholeFile(path);
    auto dictionary = std::make_unique<zyn::nlp::LatinDictionary>(1);
    std::istringstream stream(text);
    try {
        dictionary->deserialize(stream);
    } catch (const std::exception& e) {
        stream.clear();
        const std::size_t line = lineAt(text, static_cast<std::streamoff>(stream.tellg()));
        std::string what = e.what();
        if (dynamic_cast<const std::invalid_argument*>(&e) != nullptr) {
            what = "a score or word id is not a number";
        } else if (dynamic_cast<const std::out_of_range*>(&e) != nullptr) {
            what = "a score or word id is out of range";
        }
        throw Failure(fmt::format("{}:{}: {}", path.string(), line, what));
    }
    return dictionary;
}

namespace {

fs::path resolveAgainst(const fs::path& base, const std::string& path) {
    fs::path p(path);
    return (p.is_absolute() ? p : base / p).lexically_normal();
}

// A temporary file that is removed when it goes out of scope.
struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& content) {
        std::string pattern = (fs::temp_directory_path() / "zynkey-config-XXXXXX").string();
        int fd = mkstemp(pattern.data());
        if (fd < 0) throw Failure(fmt::format("{}: cannot create a temporary file: {}", pattern, std::strerror(errno)));
        path = pattern;
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            ssize_t n = ::write(fd, data, left);
            if (n <= 0) {
                ::close(fd);
                throw Failure(fmt::format("{}: cannot write a temporary file", pattern));
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

}  // namespace

// A command's session is not destroyed: the process ends right after the command, and taking
// a trie of a million nodes apart node by node would take about as long as loading it did. It
// stays reachable from here until the process exits.
SessionSetup::~SessionSetup() {
    if (session == nullptr) return;
    static auto* kept = new std::vector<zyn::nlp::LatinNlpSession*>;
    kept->push_back(session.release());
}

SessionSetup loadSession(const Args& args) {
    SessionSetup setup;
    setup.configPath = args.has("config") ? fs::path(args.get("config")) : defaultConfigPath();
    std::error_code ec;
    if (!fs::is_regular_file(setup.configPath, ec)) {
        throw Failure(fmt::format("{}: {}", setup.configPath.string(),
                                  fs::exists(setup.configPath, ec) ? "not a regular file" : "no such configuration file"));
    }
    json config;
    try {
        config = json::parse(readWholeFile(setup.configPath));
    } catch (const json::exception& e) {
        throw Failure(fmt::format("{}: invalid JSON: {}", setup.configPath.string(), e.what()));
    }
    const fs::path configDir = fs::absolute(setup.configPath).parent_path();
    try {
        if (!config.is_object()) throw Failure(fmt::format("{}: the configuration is not a JSON object", setup.configPath.string()));
        json& bases = config.at("baseDictionaries");
        for (auto& base : bases) base = resolveAgainst(configDir, base.get<std::string>()).string();
        std::string user = config.at("userDictionary").get<std::string>();
        setup.userDictionaryPath = fs::path(user).is_absolute() ? fs::path(user) : resolveAgainst(userDataDir(), user);
        config["userDictionary"] = setup.userDictionaryPath.string();
        // The remaining keys are checked by the session itself; check them here first so that
        // a wrong key is reported against this file rather than a temporary copy.
        zyn::nlp::LatinNlpSessionConfig parsed;
        zyn::nlp::from_json(config, parsed);
    } catch (const json::exception& e) {
        throw Failure(fmt::format("{}: invalid configuration: {}", setup.configPath.string(), e.what()));
    }
    for (const auto& base : config["baseDictionaries"]) {
        fs::path path = base.get<std::string>();
        if (!fs::is_regular_file(path, ec)) {
            throw Failure(fmt::format("{}: base dictionary {} (named in {})", path.string(),
                                      fs::exists(path, ec) ? "is not a regular file" : "not found", setup.configPath.string()));
        }
    }
    if (!fs::exists(setup.userDictionaryPath, ec)) {
        fs::create_directories(setup.userDictionaryPath.parent_path(), ec);
        std::ofstream out(setup.userDictionaryPath, std::ios::binary);
        try {
            zyn::nlp::LatinDictionary(0).serialize(out);  // an empty dictionary's file
        } catch (const std::runtime_error&) {
            out.setstate(std::ios::badbit);
        }
        out.close();
        if (!out) throw Failure(fmt::format("{}: cannot create the user dictionary", setup.userDictionaryPath.string()));
    }

    TempFile resolved(config.dump(2));
    setup.session = std::make_unique<zyn::nlp::LatinNlpSession>();
    try {
        setup.session->loadConfigFromFile(resolved.path);
    } catch (const std::exception& e) {
        // Name the dictionary and line that failed: check each file with the same reader.
        checkDictionaryFile(setup.userDictionaryPath);
        for (const auto& base : config["baseDictionaries"]) checkDictionaryFile(base.get<std::string>());
        throw Failure(fmt::format("{}: cannot load the session: {}", setup.configPath.string(), e.what()));
    }
    return setup;
}

void saveDictionary(zyn::nlp::LatinDictionary& dictionary) {
    try {
        dictionary.persistToDisk();
    } catch (const std::exception& e) {
        throw Failure(fmt::format("{}: cannot save the dictionary: {}", dictionary.filePath.string(), e.what()));
    }
}

// --- Text ---------------------------------------------------------------------------------

namespace {

std::string toUtf8(const icu::UnicodeString& text, int32_t start, int32_t end) {
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

bool isWordSegment(icu::BreakIterator& words) {
    // Letters, numbers, kana and ideographs are words; spaces and punctuation are "none".
    return words.getRuleStatus() >= UBRK_WORD_NUMBER;
}

void collectWords(icu::BreakIterator& words, const icu::UnicodeString& text, int32_t start, int32_t end,
                  std::vector<std::string>& out) {
    int32_t previous = start;
    int32_t current = words.following(start);
    while (current != icu::BreakIterator::DONE && current <= end) {
        if (isWordSegment(words)) out.push_back(toUtf8(text, previous, current));
        previous = current;
        current = words.next();
    }
}

}  // namespace

std::vector<std::vector<std::string>> splitSentences(const std::string& utf8, const icu::Locale& locale) {
    std::vector<std::vector<std::string>> sentences;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> sentenceIt(icu::BreakIterator::createSentenceInstance(locale, status));
    std::unique_ptr<icu::BreakIterator> wordIt(icu::BreakIterator::createWordInstance(locale, status));
    if (U_FAILURE(status) || !sentenceIt || !wordIt) {
        throw Failure(fmt::format("cannot create ICU break iterators ({}); is ICU data available? (see --icu-data)",
                                  u_errorName(status)));
    }
    sentenceIt->setText(text);
    wordIt->setText(text);
    int32_t start = sentenceIt->first();
    for (int32_t end = sentenceIt->next(); end != icu::BreakIterator::DONE; start = end, end = sentenceIt->next()) {
        std::vector<std::string> words;
        collectWords(*wordIt, text, start, end, words);
        if (!words.empty()) sentences.push_back(std::move(words));
    }
    return sentences;
}

std::vector<std::string> splitWords(const std::string& text, const icu::Locale& locale) {
    std::vector<std::string> words;
    for (auto& sentence : splitSentences(text, locale)) {
        for (auto& word : sentence) words.push_back(std::move(word));
    }
    return words;
}

std::string readFileOrStdin(const std::string& path) {
    if (path == "-") {
        std::ostringstream out;
        out << std::cin.rdbuf();
        return out.str();
    }
    std::error_code ec;
    if (!fs::exists(path, ec)) throw Failure(fmt::format("{}: no such file", path));
    if (fs::is_directory(path, ec)) throw Failure(fmt::format("{}: is a folder, not a file", path));
    return readWholeFile(path);
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string lowercased(std::string text) {
    zyn::str::lowercase(text);
    return text;
}

bool hasInitialCapitalOrCaps(const std::string& word) {
    if (word.empty()) return false;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(word);
    return u_isupper(text.char32At(0)) || u_istitle(text.char32At(0));
}

zyn::nlp::SuggestionRequestFlags makeFlags(int limit, int ngram, int casing, bool allowOffensive, bool allowHidden) {
    uint32_t bits = static_cast<uint32_t>(limit & 0xFF) | (static_cast<uint32_t>(ngram & 0xF) << 8) |
                    (static_cast<uint32_t>(casing & 0xF) << 12) | (allowOffensive ? 1u << 16 : 0u) |
                    (allowHidden ? 1u << 17 : 0u);
    return zyn::nlp::SuggestionRequestFlags(bits);
}

zyn::nlp::SpellingResult spellLikeHost(zyn::nlp::LatinNlpSession& session, const std::string& word,
                                       const std::vector<std::string>& previousWords,
                                       zyn::nlp::SuggestionRequestFlags flags, bool exact) {
    zyn::nlp::SpellingResult result = session.spell(word, previousWords, flags);
    using zyn::nlp::SpellingResult;
    if (exact || (result.suggestionAttributes & SpellingResult::looksLikeTypo) == 0 || !hasInitialCapitalOrCaps(word)) {
        return result;
    }
    const std::string lower = lowercased(word);
    if (lower == word) return result;
    zyn::nlp::SpellingResult again = session.spell(lower, previousWords, flags);
    if ((again.suggestionAttributes & SpellingResult::inTheDictionary) != 0) return again;
    return result;
}

}  // namespace zynkey_cli
