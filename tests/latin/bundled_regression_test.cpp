// The bundled English data at the bundled configuration, against a golden file: suggestions
// (texts and confidences to the last bit) with and without context, spell results, the bytes
// of a user dictionary saved after training, and a digest of the base dictionary saved again.
// Work that makes the searches, the loader, the writer or the trie faster must leave all of it
// unchanged.
//
// ZYN_WRITE_GOLDEN=1 rewrites the golden file instead of comparing with it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

const std::filesystem::path sourceDir = ZYN_TEST_SOURCE_DIR;
const std::filesystem::path goldenPath = sourceDir / "tests" / "latin" / "golden" / "bundled-regression.txt";

// Prefixes as typed, whole words, misspellings, capitalised and unusual input.
const char* const words[] = {
    "h",      "he",        "hel",      "hell",     "t",       "th",          "the",       "ca",
    "cat",    "wor",       "world",    "recieve",  "seperate", "definately", "accomodate", "teh",
    "adn",    "Paris",     "paris",    "NEW",      "New",     "Cincinnatti", "Decemer",   "Fahrenheight",
    "goverment", "occured", "untill",  "wich",     "beleive", "tommorow",    "x",         "qz",
    "don't",  "it's",      "first",    "federal",  "situ",    "Ünïcode",     "naïve",     "1234",
    "a",      "I",         "e-mail",   "full-time"};

// Sentences trained into the empty user dictionary, then saved.
const std::vector<std::vector<std::string>> sentences = {
    {"the", "cat", "sat", "on", "the", "mat"},
    {"hello", "world", "hello", "zynkey"},
    {"East", "Providence", "should", "organize", "its", "civil", "defense"},
    {"the", "cat", "sat", "again"},
};

SuggestionRequestFlags flags(int suggestionLimit, int ngramLimit) {
    return SuggestionRequestFlags(static_cast<uint32_t>(suggestionLimit) | (static_cast<uint32_t>(ngramLimit) << 8));
}

std::string exact(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

uint64_t fnv1a(const std::string& bytes) {
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

void suggestInto(LatinNlpSession& session, const std::string& word, const std::vector<std::string>& context,
                 std::ostream& out) {
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session.suggest(word, context, flags(8, 3), results);
    out << "suggest\t" << word << "\tafter";
    for (const auto& w : context) out << ' ' << w;
    out << '\n';
    for (const auto& c : results) out << "  " << c->text << '\t' << exact(c->confidence) << '\n';
}

std::string report() {
    testing::TempDir dir;
    const std::filesystem::path user = dir.path() / "user.zyndic";
    {
        std::ofstream out(user, std::ios::binary);
        LatinDictionary(0).serialize(out);
    }
    nlohmann::json config = nlohmann::json::parse(std::ifstream(sourceDir / "data" / "en" / "config.json"));
    config["baseDictionaries"] = {(sourceDir / "data" / "en" / "en-base.zyndic").string()};
    config["userDictionary"] = user.string();
    const std::filesystem::path configPath = dir.path() / "config.json";
    std::ofstream(configPath) << config.dump(2);

    LatinNlpSession session;
    session.loadConfigFromFile(configPath);
    // Training dates what it learns (the configuration's learning keys): a fixed day, 2024-01-15.
    session.setClock([] { return std::chrono::system_clock::time_point(std::chrono::hours(24) * 19737); });
    std::ostringstream out;
    for (const char* word : words) {
        suggestInto(session, word, {}, out);
        suggestInto(session, word, {"of", "the"}, out);
        const SpellingResult spelled = session.spell(word, {}, flags(5, 1));
        out << "spell\t" << word << '\t' << spelled.suggestionAttributes;
        for (const auto& s : spelled.suggestions) out << '\t' << s;
        out << '\n';
    }
    for (const auto& sentence : sentences) session.train(session.state.dictionaries[0].get(), sentence, 3);
    for (const char* word : {"ca", "hel", "sa", ""}) suggestInto(session, word, {"the", "cat"}, out);

    std::ostringstream saved;
    session.state.dictionaries[0]->serialize(saved);
    out << "saved user dictionary\n" << saved.str() << "end of saved user dictionary\n";
    std::ostringstream base;
    session.state.dictionaries[1]->serialize(base);
    out << "saved base dictionary\t" << base.str().size() << " bytes\tfnv1a " << fnv1a(base.str()) << '\n';
    return out.str();
}

TEST(BundledRegression, SuggestionsSpellingAndSavedBytesAreUnchanged) {
    const std::string actual = report();
    if (std::getenv("ZYN_WRITE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(goldenPath.parent_path());
        std::ofstream(goldenPath, std::ios::binary) << actual;
        GTEST_SKIP() << "wrote " << goldenPath;
    }
    std::ifstream in(goldenPath, std::ios::binary);
    ASSERT_TRUE(in) << goldenPath;
    std::stringstream expected;
    expected << in.rdbuf();
    // Line by line, so that a difference names its place.
    std::istringstream e(expected.str());
    std::istringstream a(actual);
    std::string expectedLine;
    std::string actualLine;
    int line = 0;
    while (true) {
        const bool moreExpected = static_cast<bool>(std::getline(e, expectedLine));
        const bool moreActual = static_cast<bool>(std::getline(a, actualLine));
        ++line;
        if (!moreExpected && !moreActual) break;
        ASSERT_EQ(moreExpected, moreActual) << "line " << line;
        EXPECT_EQ(actualLine, expectedLine) << "line " << line;
    }
}

}  // namespace
}  // namespace zyn::nlp
