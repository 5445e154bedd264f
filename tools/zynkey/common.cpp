// Places, session loading, temporary files and text splitting shared by the commands.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "cli.hpp"
#include "nlp/latin/running_text.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace zynkey_cli {

// --- Places -------------------------------------------------------------------------------

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
}

fs::path bundledDataDir() {
    // Run from the folder it was built in, the tool reads the build folder's data (the source
    // tree's files linked, so that an edit of data/en/config.json counts at once, and the image
    // the build makes); installed, it reads <prefix>/share/zynkey.
    std::error_code ec;
    const fs::path exeDir = executableDir();
    if (fs::equivalent(exeDir, fs::path(ZYNKEY_BUILD_TOOL_DIR), ec) && fs::is_directory(ZYNKEY_BUILD_DATA_DIR, ec)) {
        return fs::path(ZYNKEY_BUILD_DATA_DIR);
    }
    return (exeDir / ".." / "share" / "zynkey").lexically_normal();
}

fs::path defaultConfigPath() {
    const fs::path path = bundledDataDir() / "en" / "config.json";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        throw Failure(fmt::format("{}: bundled configuration not found (give one with --config FILE)", path.string()));
    }
    return path;
}

fs::path defaultSyllableRulesPath() { return bundledDataDir() / "syllables" / "en.json"; }

fs::path userDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg != '\0' && fs::path(xdg).is_absolute()) return fs::path(xdg) / "zynkey";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') throw Failure("cannot find the user's data folder: neither XDG_DATA_HOME nor HOME is set");
    return fs::path(home) / ".local" / "share" / "zynkey";
}

// --- Start-up -----------------------------------------------------------------------------

void initIcu(const CommonOptions& options) {
    if (options.icuData.empty()) return;
    UErrorCode status = zyn::icuext::loadAndSetCommonData(options.icuData);
    if (U_FAILURE(status)) {
        throw Failure(fmt::format("{}: cannot load ICU data ({})", options.icuData,
                                  status == U_FILE_ACCESS_ERROR ? "missing, unreadable or empty file" : u_errorName(status)));
    }
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(fmt::format("{}: cannot open file: {}", path.string(), std::strerror(errno)));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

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

// Why a user dictionary that does not exist yet could not be created at `path` by a save (a
// file where a folder must be, a folder without write permission); empty when it could. Looks
// only: nothing is created before something is saved.
std::string whyNotCreatable(const fs::path& path) {
    std::error_code ec;
    fs::path existing = path.parent_path();
    while (!existing.empty() && !fs::exists(existing, ec)) existing = existing.parent_path();
    if (existing.empty()) existing = ".";
    if (!fs::is_directory(existing, ec)) {
        return fmt::format("cannot create the folder {}: {} is not a folder", path.parent_path().string(), existing.string());
    }
    if (::access(existing.c_str(), W_OK | X_OK) != 0) {
        return fmt::format("cannot create the file in {}: {}", existing.string(), std::strerror(errno));
    }
    return "";
}

}  // namespace

void warnAboutUnknownKeys(const fs::path& configPath, const json& config) {
    for (const std::string& key : zyn::nlp::unknownConfigKeys(config)) {
        warn(fmt::format("{}: unknown key '{}' (ignored)", configPath.string(), key));
    }
}

void createUserDictionaryFolder(const fs::path& path) {
    std::error_code ec;
    if (path.parent_path().empty() || fs::is_directory(path.parent_path(), ec)) return;
    fs::create_directories(path.parent_path(), ec);
    if (ec) throw Failure(fmt::format("{}: cannot create the folder {}: {}", path.string(), path.parent_path().string(), ec.message()));
}

// A command's session is not destroyed: the process ends right after the command, and taking
// a trie of a million nodes apart node by node would take about as long as loading it did. It
// stays reachable from here until the process exits.
SessionSetup::~SessionSetup() {
    if (session == nullptr) return;
    static auto* kept = new std::vector<zyn::nlp::LatinNlpSession*>;
    kept->push_back(session.release());
}

SessionSetup loadSession(const CommonOptions& options, UserDictionaryUse use) {
    SessionSetup setup;
    const bool bundled = options.config.empty();
    setup.configPath = !bundled ? fs::path(options.config) : defaultConfigPath();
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
    // Every relative path of a configuration is read against the configuration file's folder,
    // as the library reads it.
    const fs::path configDir = fs::absolute(setup.configPath).parent_path();
    std::string user;
    try {
        if (!config.is_object()) throw Failure(fmt::format("{}: the configuration is not a JSON object", setup.configPath.string()));
        json& bases = config.at("baseDictionaries");
        for (auto& base : bases) base = resolveAgainst(configDir, base.get<std::string>()).string();
        user = config.at("userDictionary").get<std::string>();
        // The remaining keys are checked by the session itself; check them here first so that
        // a wrong key is reported against this file rather than a temporary copy.
        zyn::nlp::LatinNlpSessionConfig parsed;
        zyn::nlp::from_json(config, parsed);
    } catch (const json::exception& e) {
        throw Failure(fmt::format("{}: invalid configuration: {}", setup.configPath.string(), e.what()));
    }
    warnAboutUnknownKeys(setup.configPath, config);
    for (const auto& base : config["baseDictionaries"]) {
        fs::path path = base.get<std::string>();
        if (!fs::is_regular_file(path, ec)) {
            throw Failure(fmt::format("{}: base dictionary {} (named in {})", path.string(),
                                      fs::exists(path, ec) ? "is not a regular file" : "not found", setup.configPath.string()));
        }
    }

    // The user dictionary: --no-user-dict, --user-dict FILE (against the current folder), the
    // configuration's (against its folder, as every path of a configuration), or, with the
    // bundled configuration (installed where a user does not write, and shared by every user),
    // the bundled configuration's file name in the user's data folder. Without a usable file the
    // session gets an empty one (an empty path names none), and nothing is saved into slot 0.
    // Nothing is created here: a user dictionary that does not exist yet starts empty, and the
    // first save creates it (and its folder).
    const auto runWithout = [&](const std::string& reason) {
        // A command that must save fails with the reason itself; a reader does not need it.
        if (use == UserDictionaryUse::saveIfPossible) {
            warn(fmt::format("{}; running without a user dictionary (nothing learned is saved)", reason));
        }
        setup.userDictionaryUnsaved = reason;
    };
    if (options.noUserDict) {
        setup.userDictionaryUnsaved = "--no-user-dict was given";
    } else if (!options.userDict.empty()) {
        setup.userDictionaryPath = fs::absolute(options.userDict).lexically_normal();
    } else if (fs::path(user).is_absolute()) {
        setup.userDictionaryPath = fs::path(user).lexically_normal();
    } else if (!bundled) {
        setup.userDictionaryPath = resolveAgainst(configDir, user);
    } else {
        try {
            setup.userDictionaryPath = resolveAgainst(userDataDir(), user);
        } catch (const Failure& e) {
            runWithout(e.what());
        }
    }
    if (!setup.userDictionaryPath.empty()) {
        if (fs::is_directory(setup.userDictionaryPath, ec)) {
            throw Failure(fmt::format("{}: is a folder, not a user dictionary", setup.userDictionaryPath.string()));
        }
        // Saving the user dictionary rewrites its file: it must not be a base dictionary's,
        // under this name, another spelling or a link. (The library refuses other spellings of
        // one file too, but loads a path named twice only once, as the user dictionary.)
        for (const auto& base : config["baseDictionaries"]) {
            const fs::path basePath = base.get<std::string>();
            if (basePath == setup.userDictionaryPath || fs::equivalent(basePath, setup.userDictionaryPath, ec)) {
                throw Failure(fmt::format(
                    "{}: the user dictionary is the same file as the base dictionary {} (named in {}): saving it would "
                    "rewrite the base dictionary; give the user dictionary a file of its own",
                    setup.userDictionaryPath.string(), basePath.string(), setup.configPath.string()));
            }
        }
    }
    bool exists = false;
    if (!setup.userDictionaryPath.empty()) {
        struct stat info {};
        exists = ::stat(setup.userDictionaryPath.c_str(), &info) == 0;
        const int missing = exists ? 0 : errno;
        if (!exists && use != UserDictionaryUse::read) {
            const std::string reason = whyNotCreatable(setup.userDictionaryPath);
            if (!reason.empty()) runWithout(fmt::format("{}: {}", setup.userDictionaryPath.string(), reason));
        } else if (!exists && missing != ENOENT) {
            // Not there, and nothing can be there (a file where a folder must be): a reader has no
            // user words to miss.
            runWithout(fmt::format("{}: {}", setup.userDictionaryPath.string(), std::strerror(missing)));
        }
    }
    // A read-only session reads an existing user dictionary after the configuration (below),
    // with the strict reader and outside the library's user-dictionary load: that load reads a
    // file with lines it cannot read leniently and keeps the file aside under another name, a
    // new file a reader must not make. Such a file is left as it is, without its words.
    const bool readAfterwards = use == UserDictionaryUse::read && setup.userDictionaryUnsaved.empty() && exists;
    config["userDictionary"] =
        setup.userDictionaryUnsaved.empty() && !readAfterwards ? setup.userDictionaryPath.string() : std::string();

    setup.session = std::make_unique<zyn::nlp::LatinNlpSession>();
    try {
        // Every path is absolute by now; the folder is only for what the library resolves itself.
        setup.session->loadConfig(config, configDir);
    } catch (const zyn::nlp::UserDictionaryUnreadable& e) {
        // The session is loaded, with what could be read of the user dictionary.
        warnAbout(e.report());
    } catch (const std::exception& e) {
        const zyn::nlp::UserDictionaryReport report = setup.session->userDictionaryReport();
        if (!report.empty()) warnAbout(report);
        // Name the dictionary and line that failed: check each base with the same reader.
        for (const auto& base : config["baseDictionaries"]) checkDictionaryFile(base.get<std::string>());
        std::string what = e.what();
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            what = inner.what();  // the user dictionary's part is in the warnings above
        }
        throw Failure(fmt::format("{}: cannot load the session: {}", setup.configPath.string(), what));
    }
    if (readAfterwards) {
        try {
            setup.session->loadDictionary(setup.userDictionaryPath, 0);
        } catch (const std::exception& e) {
            warn(fmt::format("{}: cannot read the user dictionary ({}); going on without it, and the file is left as it is",
                             setup.userDictionaryPath.string(), e.what()));
        }
    }
    if (use == UserDictionaryUse::read && setup.userDictionaryUnsaved.empty()) {
        setup.userDictionaryUnsaved = "the command only reads";
    }
    return setup;
}

void warnAbout(const zyn::nlp::UserDictionaryReport& report) {
    if (report.empty()) return;
    if (!report.readFailure.empty() || report.skippedLineCount == 0) {
        warn(report.message);
        return;
    }
    constexpr std::size_t listed = 20;
    for (std::size_t i = 0; i < report.skippedLines.size() && i < listed; ++i) {
        warn(fmt::format("{}:{}: {} (left out)", report.file.string(), report.skippedLines[i].line,
                         report.skippedLines[i].reason));
    }
    const std::string count =
        report.skippedLineCount == 1 ? std::string("1 line") : fmt::format("{} lines", report.skippedLineCount);
    const std::string more =
        report.skippedLineCount > listed ? fmt::format(" ({} not listed)", report.skippedLineCount - listed) : "";
    if (report.keptAs.empty()) {
        warn(fmt::format("{}: {} of the user dictionary left out{}; the file could not be kept aside, so the user "
                         "dictionary is not saved",
                         report.file.string(), count, more));
    } else {
        warn(fmt::format("{}: {} of the user dictionary left out{}; the file is kept as it was in {} (the next save "
                         "writes the words that were read)",
                         report.file.string(), count, more, report.keptAs.string()));
    }
}

std::string emptyDictionaryText() {
    std::ostringstream out;
    zyn::nlp::LatinDictionary(0).serialize(out);
    return out.str();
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
    const auto spell = [&](const std::string& text) { return session.spell(text, previousWords, flags); };
    zyn::nlp::SpellingResult result = spell(word);
    using zyn::nlp::SpellingResult;
    if (exact || (result.suggestionAttributes & SpellingResult::looksLikeTypo) == 0 || !hasInitialCapitalOrCaps(word)) {
        return result;
    }
    const std::string lower = lowercased(word);
    if (lower == word) return result;
    zyn::nlp::SpellingResult again = spell(lower);
    if ((again.suggestionAttributes & SpellingResult::inTheDictionary) != 0) return again;
    return result;
}

}  // namespace zynkey_cli
