// The bundled English data with its configuration (ranking on): the typos a new user tries in
// the first minute come out right first, in suggestions and in spell checks.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

class BundledData : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The bundled data as the build folder holds it (the configuration and the files it lists).
        const std::filesystem::path data = std::filesystem::path(ZYN_TEST_BINARY_DIR) / "data" / "en";
        std::ifstream stream(data / "config.json");
        nlohmann::json config = nlohmann::json::parse(stream);
        for (auto& path : config["baseDictionaries"]) path = (data / path.get<std::string>()).string();
        dir = new testing::TempDir();
        config["userDictionary"] = dir->write("user.zyndic", testing::dictionaryHeader + "[words]\n");
        session = new LatinNlpSession();
        session->loadConfigFromFile(dir->writeJson("config.json", config));
    }
    static void TearDownTestSuite() {
        delete session;
        delete dir;
    }
    static testing::TempDir* dir;
    static LatinNlpSession* session;
};
testing::TempDir* BundledData::dir = nullptr;
LatinNlpSession* BundledData::session = nullptr;

TEST_F(BundledData, FirstMinuteTyposAreRightFirst) {
    ASSERT_TRUE(session->config.predictionWeights.ranking.has_value());
    EXPECT_TRUE(session->config.predictionWeights.ranking->enabled);
    const std::pair<const char*, const char*> cases[] = {
        {"teh", "the"}, {"hte", "the"},         {"helo", "hello"}, {"i", "I"},
        {"im", "I'm"},  {"dont", "don't"},      {"recieve", "receive"}, {"thier", "their"},
        {"thats", "that's"}, {"didnt", "didn't"},
    };
    const auto flags = SuggestionRequestFlags(3 | (3 << 8));
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    for (const auto& [typed, intended] : cases) {
        session->suggest(typed, {}, flags, results);
        ASSERT_FALSE(results.empty()) << typed;
        EXPECT_EQ(results[0]->text, intended) << typed;
        const SpellingResult spelled = session->spell(typed, {}, flags);
        EXPECT_NE(spelled.suggestionAttributes & SpellingResult::looksLikeTypo, 0) << typed;
        ASSERT_FALSE(spelled.suggestions.empty()) << typed;
        EXPECT_EQ(spelled.suggestions[0], intended) << typed;
    }
}

TEST_F(BundledData, SubtitleFragmentsAreNoWords) {
    const auto flags = SuggestionRequestFlags(3);
    for (const char* word : {"te", "th", "ot", "ni", "nd", "tue", "dont", "im", "frist", "thats", "Thats", "i"}) {
        EXPECT_NE(session->spell(word, {}, flags).suggestionAttributes & SpellingResult::looksLikeTypo, 0) << word;
    }
    for (const char* word : {"I", "I'm", "don't", "didn't", "you're", "that's", "the", "hello"}) {
        EXPECT_EQ(session->spell(word, {}, flags).suggestionAttributes, SpellingResult::inTheDictionary) << word;
    }
}

TEST_F(BundledData, NextWordAfterAnUnknownWordStillPredicts) {
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session->suggest("", {"qzxv"}, SuggestionRequestFlags(3 | (3 << 8)), results);
    EXPECT_EQ(results.size(), 3u);
}

}  // namespace
}  // namespace zyn::nlp
