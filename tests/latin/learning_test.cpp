// Learning with the configuration's "learning" keys and the ranking's commit policy: the usage
// fields of the words lines and the decay origin (read, written, ignored when damaged), decay by
// time with a set clock, the evidence a learned word needs before spell and the ranking trust
// it, the typed word kept as a choice, and a word used once a week over a year of typing.
// Session tests run on the bundled English data at the bundled configuration.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::dictionaryHeader;
using testing::TempDir;

const std::filesystem::path sourceDir = ZYN_TEST_SOURCE_DIR;

std::chrono::system_clock::time_point onDay(int32_t day) {
    return std::chrono::system_clock::time_point(std::chrono::hours(24) * day);
}

int32_t day(const char* date) { return *usage_days::parse(date); }

std::string saved(LatinDictionary& dictionary) {
    std::ostringstream out;
    dictionary.serialize(out);
    return out.str();
}

// --- The file: usage fields and the decay origin ---------------------------------------------

TEST(UsageDays, FormatAndParseAreInverse) {
    for (const char* date : {"1970-01-01", "2024-02-29", "1999-12-31", "2100-03-01", "0001-01-01"}) {
        ASSERT_TRUE(usage_days::parse(date)) << date;
        EXPECT_EQ(usage_days::format(*usage_days::parse(date)), date);
    }
    EXPECT_EQ(*usage_days::parse("1970-01-02"), 1);
    EXPECT_EQ(usage_days::dayOf(onDay(19737) + std::chrono::hours(23)), 19737);
    EXPECT_EQ(usage_days::dayOf(std::chrono::system_clock::time_point(std::chrono::seconds(-1))), -1);
    for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-1-01", "2024-01-01x", "", "abcd-ef-gh"}) {
        EXPECT_FALSE(usage_days::parse(bad)) << bad;
    }
}

TEST(UsageFields, ReadWrittenAndIgnoredWhenTheyDoNotRead) {
    const std::string file = dictionaryHeader + "#~decay-origin: 2024-01-10\n"
                             "[words]\n"
                             "slip\t128\t\t2024-01-15\t1\t1\n"
                             "name\t300\tpc\t2024-01-14\t3\t2\n"
                             "plain\t5\n"
                             "damaged\t7\t\t2024-02-30\t1\t1\n"
                             "short\t8\t\t2024-01-15\t1\n"
                             "letters\t9\t\t2024-01-15\tx\t1\n"
                             "[ngrams]\n1,2\t4\textra\n";
    LatinDictionary dictionary(0);
    std::istringstream in(file);
    dictionary.deserialize(in);
    ASSERT_TRUE(dictionary.decayOrigin);
    EXPECT_EQ(*dictionary.decayOrigin, day("2024-01-10"));
    EXPECT_EQ(dictionary.wordUsage.size(), 2u);
    EXPECT_EQ(dictionary.wordUsage.at("slip"), (WordUsage{day("2024-01-15"), 1, 1, false}));
    EXPECT_EQ(dictionary.wordUsage.at("name"), (WordUsage{day("2024-01-14"), 3, 2, true}));
    // Everything else of the lines loads as it always has.
    const TrieNode<>* name = dictionary.root->findOrNull(UniString{"n", "a", "m", "e"});
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->properties.at(0).word->isPossiblyOffensive);
    EXPECT_EQ(name->properties.at(0).word->absoluteScore, 300);
    const std::string written = saved(dictionary);
    EXPECT_NE(written.find("#~encoding: utf-8\n#~decay-origin: 2024-01-10\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nslip\t128\t\t2024-01-15\t1\t1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nname\t300\tpc\t2024-01-14\t3\t2\n"), std::string::npos) << written;
    // Lines without (readable) usage are written in their plain form.
    for (const char* line : {"\nplain\t5\n", "\ndamaged\t7\n", "\nshort\t8\n", "\nletters\t9\n"}) {
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    }
    // And the file read again is the same file.
    LatinDictionary again(0);
    std::istringstream back(written);
    again.deserialize(back);
    EXPECT_EQ(saved(again), written);
}

TEST(UsageFields, AFileWithoutThemWritesAsBefore) {
    const std::string file = dictionaryHeader + "\n[words]\nhello\t5\nworld\t3\tp\n\n[ngrams]\n1,2\t2\n\n[shortcuts]\nhw\thello world\n";
    LatinDictionary dictionary(0);
    std::istringstream in(file);
    dictionary.deserialize(in);
    EXPECT_FALSE(dictionary.decayOrigin);
    EXPECT_TRUE(dictionary.wordUsage.empty());
    EXPECT_EQ(saved(dictionary), file);
}

TEST(UsageFields, AnEscapedWordKeepsItsUsage) {
    LatinDictionary dictionary(0);
    TrieNode<>* node = dictionary.root.get();
    for (const char* cluster : {"#", "t", "a", "g"}) node = node->findOrCreate(cluster);
    node->properties[0].wordPropertiesOrCreate()->absoluteScore = 4;
    dictionary.wordUsage["#tag"] = WordUsage{day("2024-03-01"), 2, 1, true};
    dictionary.recalculateAllFrequencyScores();
    const std::string written = saved(dictionary);
    LatinDictionary again(0);
    std::istringstream in(written);
    again.deserialize(in);
    EXPECT_EQ(again.wordUsage.at("#tag"), (WordUsage{day("2024-03-01"), 2, 1, true})) << written;
}

// --- Sessions on the bundled data --------------------------------------------------------------

class Learning : public ::testing::Test {
  protected:
    TempDir dir;
    LatinNlpSession session;
    int32_t today = day("2024-01-15");

    // The bundled configuration with `edit` applied to it, an empty user dictionary of its own.
    void load(const std::function<void(nlohmann::json&)>& edit = {}) {
        nlohmann::json config = nlohmann::json::parse(std::ifstream(sourceDir / "data" / "en" / "config.json"));
        config["baseDictionaries"] = {(sourceDir / "data" / "en" / "en-base.zyndic").string()};
        config["userDictionary"] = (dir.path() / "user.zyndic").string();
        if (edit) edit(config);
        session.loadConfigFromFile(dir.writeJson("config.json", config));
        session.setClock([this] { return onDay(today); });
    }

    LatinDictionary& user() { return *session.state.dictionaries[0]; }

    std::vector<std::unique_ptr<SuggestionCandidate>> suggest(const std::string& word,
                                                              const std::vector<std::string>& previous = {}) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        session.suggest(word, previous, SuggestionRequestFlags(5u | (3u << 8)), results);
        return results;
    }

    bool valid(const std::string& word) {
        return session.spell(word, {}, SuggestionRequestFlags(5u | (1u << 8))).suggestionAttributes ==
               SpellingResult::validWord().suggestionAttributes;
    }

    static std::size_t rankOf(const std::vector<std::unique_ptr<SuggestionCandidate>>& results, const std::string& text) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (results[i]->text == text) return i;
        }
        return results.size();
    }
};

TEST_F(Learning, ASlipCommittedOnceIsNoWordAndRanksBelowTheWordMeant) {
    load();
    session.train(&user(), {"keybaord"}, 3);
    EXPECT_FALSE(valid("keybaord"));
    const auto results = suggest("keyb");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0]->text, "keyboard");
    EXPECT_LT(rankOf(results, "keyboard"), rankOf(results, "keybaord"));
    // Not offered as a correction, and spell does not offer the typed word itself.
    const SpellingResult spelled = session.spell("keybaord", {}, SuggestionRequestFlags(5u | (1u << 8)));
    EXPECT_EQ(std::count(spelled.suggestions.begin(), spelled.suggestions.end(), "keybaord"), 0);
    EXPECT_EQ(rankOf(suggest("keybaors"), "keybaord"), suggest("keybaors").size());
}

TEST_F(Learning, TwoDaysTrustAWord) {
    load();
    session.train(&user(), {"keybaord"}, 2);
    today += 1;
    session.train(&user(), {"keybaord"}, 2);
    EXPECT_TRUE(valid("keybaord"));
    EXPECT_EQ(suggest("keybaord")[0]->text, "keybaord");
}

TEST_F(Learning, ThreeCommitsTrustAWord) {
    load();
    for (int i = 0; i < 3; ++i) session.train(&user(), {"keybaord"}, 2);
    EXPECT_TRUE(valid("keybaord"));
}

TEST_F(Learning, AWordChosenExplicitlyIsTrustedAtOnce) {
    load();
    session.trainChosen(&user(), {"my", "keybaord"}, 2, {1});
    EXPECT_TRUE(valid("keybaord"));
    EXPECT_TRUE(user().wordUsage.at("keybaord").chosen);
    EXPECT_FALSE(user().wordUsage.at("my").chosen);
    const auto results = suggest("keybaord");
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0]->text, "keybaord");
    EXPECT_FALSE(results[0]->isEligibleForAutoCommit);
}

TEST_F(Learning, TwoCommitsOnOneDayAreNotEnoughButANameFarFromWordsIsTrustedAtOnce) {
    load();
    session.train(&user(), {"keybaord"}, 2);
    session.train(&user(), {"keybaord"}, 2);
    EXPECT_FALSE(valid("keybaord"));
    session.train(&user(), {"Quorbex"}, 2);
    EXPECT_TRUE(valid("Quorbex"));
    // A word the base dictionaries hold is a word whatever its usage.
    session.train(&user(), {"keyboard"}, 2);
    EXPECT_TRUE(valid("keyboard"));
    // Forgetting takes the usage away: learnt anew, the slip starts without evidence.
    session.train(&user(), {"keybaord"}, 2);
    EXPECT_EQ(session.forget("keybaord"), LatinNlpSession::ForgetOutcome::removed);
    EXPECT_EQ(user().wordUsage.count("keybaord"), 0u);
}

TEST_F(Learning, WithoutTheKeysASlipIsAWordAsBefore) {
    load([](nlohmann::json& config) { config.erase("learning"); });
    session.train(&user(), {"keybaord"}, 3);
    EXPECT_TRUE(valid("keybaord"));
    EXPECT_TRUE(user().wordUsage.empty());
    EXPECT_FALSE(user().decayOrigin);
    EXPECT_EQ(suggest("keyb")[0]->text, "keybaord");
}

TEST_F(Learning, DecayWeighsAUseByItsDay) {
    load();
    const double halfLife = session.config.learning.decay->halfLifeDays;
    const int64_t bonus = session.config.predictionWeights.training.usageBonus;
    session.train(&user(), {"zebra"}, 1);
    const auto score = [&](const char* word) {
        UniString clusters;
        str::toUniString(word, clusters, "");
        return user().root->findOrNull(clusters)->properties.at(0).word->absoluteScore;
    };
    EXPECT_EQ(score("zebra"), bonus);
    EXPECT_TRUE(user().pendingReductions.empty() || user().pendingReductions.at(EntryType::word()) == 0);
    today += static_cast<int32_t>(halfLife);
    session.train(&user(), {"yak"}, 1);
    // A use one half-life later weighs twice as much: the older one has decayed to half of it.
    EXPECT_EQ(score("yak"), 2 * bonus);
    EXPECT_EQ(score("zebra"), bonus);
    // Far later the scores are scaled back, their ratio kept.
    today += static_cast<int32_t>(10 * halfLife);
    session.train(&user(), {"yak"}, 1);
    EXPECT_EQ(*user().decayOrigin, today);
    EXPECT_EQ(score("yak"), bonus + (2 * bonus >> 10));
    EXPECT_EQ(user().scoreSums.at(EntryType::word()), score("yak") + score("zebra"));
    // The file says from when the scores are weighted, and each word's last day.
    const std::string written = saved(user());
    EXPECT_NE(written.find("#~decay-origin: " + usage_days::format(today)), std::string::npos) << written;
    EXPECT_NE(written.find("\nyak\t" + std::to_string(score("yak")) + "\t\t" + usage_days::format(today) + "\t2\t2\n"),
              std::string::npos)
        << written;
}

// A save that merges with another process's save makes this session's training again on the day
// it was made: what was used days ago is not counted as used today.
TEST(LearningMerge, ReplayedTrainingKeepsItsDay) {
    TempDir dir;
    const std::string base = dir.write("base.zyndic", dictionaryHeader + "[words]\nkeyboard\t5000\nthe\t900000\n");
    nlohmann::json config = nlohmann::json::parse(std::ifstream(sourceDir / "data" / "en" / "config.json"));
    config["baseDictionaries"] = {base};
    config["userDictionary"] = (dir.path() / "user.zyndic").string();
    const std::string configPath = dir.writeJson("config.json", config);
    LatinNlpSession first;
    LatinNlpSession second;
    first.loadConfigFromFile(configPath);
    second.loadConfigFromFile(configPath);
    first.setClock([] { return onDay(day("2024-01-10")); });
    second.setClock([] { return onDay(day("2024-01-12")); });
    first.train(first.state.dictionaries[0].get(), {"Zorblax"}, 2);
    second.train(second.state.dictionaries[0].get(), {"the"}, 2);
    second.persistDictionary(0);
    first.persistDictionary(0);  // merges with the second's save
    const std::string written = TempDir::read(dir.path() / "user.zyndic");
    // Two days older than the origin the other save set: 128 * 2^(-2/60), rounded.
    EXPECT_NE(written.find("\nZorblax\t125\t\t2024-01-10\t1\t1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\nthe\t128\t\t2024-01-12\t1\t1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("#~decay-origin: 2024-01-12\n"), std::string::npos) << written;
}

// The typed word stays a choice; digits and far words are never replaced.
TEST_F(Learning, TheTypedWordIsOfferedAndNotReplacedWhenItIsNoWord) {
    load();
    for (const char* typed : {"Quorbex", "200", "1960s"}) {
        SCOPED_TRACE(typed);
        const auto results = suggest(typed);
        const std::size_t rank = rankOf(results, typed);
        ASSERT_LT(rank, results.size());
        EXPECT_TRUE(results[rank]->isTypedWord);
        EXPECT_FALSE(results[0]->isEligibleForAutoCommit);
        nlohmann::json j = *results[rank];
        EXPECT_EQ(j.at("isTypedWord"), true);
    }
    // A slip is still committed, with the typed word on the strip to keep it.
    const auto slip = suggest("keybaord");
    ASSERT_GE(slip.size(), 2u);
    EXPECT_EQ(slip[0]->text, "keyboard");
    EXPECT_TRUE(slip[0]->isEligibleForAutoCommit);
    EXPECT_TRUE(slip[rankOf(slip, "keybaord")]->isTypedWord);
    // Other candidates keep their JSON form.
    nlohmann::json other = *slip[0];
    EXPECT_FALSE(other.contains("isTypedWord"));
}

TEST_F(Learning, WithoutTheCommitPolicyDigitsAreReplacedAsBefore) {
    // Numbers are completed only with the bundled configuration: corrected as before here.
    load([](nlohmann::json& config) {
        config["predictionWeights"]["ranking"].erase("commitPolicy");
        config["predictionWeights"]["ranking"].erase("onlyCompleteNumbersAndSymbols");
    });
    const auto results = suggest("1960s");
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results[0]->isEligibleForAutoCommit);
    EXPECT_EQ(rankOf(results, "1960s"), results.size());
}

TEST(CommitPolicy, EditsIgnoreCaseAndCountSwapsOnce) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t edits;
    };
    for (const Case& c : std::vector<Case>{{"teh", "the", 1}, {"Quorbex", "Quebec", 3}, {"hello", "HELLO", 0},
                                           {"1960s", "S", 4}, {"", "abc", 3}, {"keybaord", "keyboard", 1}}) {
        UniString a, b;
        str::toUniString(c.a, a, "");
        str::toUniString(c.b, b, "");
        EXPECT_EQ(ranking::editsIgnoringCase(a, b), c.edits) << c.a << " " << c.b;
    }
    EXPECT_TRUE(ranking::holdsDigit("1960s"));
    EXPECT_TRUE(ranking::holdsDigit("\xD9\xA3"));  // ARABIC-INDIC DIGIT THREE
    EXPECT_FALSE(ranking::holdsDigit("Quorbex"));
}

// A word used once a week for a year, among 2,000 other words a day: with decay by time it is
// still suggested after two letters; with the volume decay of training alone it is gone.
// The base dictionary is a small one of the text's vocabulary and the bundled dictionary's words
// beginning with "zo" (with their bundled scores, in a dictionary of about the bundled one's
// total), so that the year of daily restarts runs in seconds.
std::size_t weeklyWordRank(bool learningKeys) {
    TempDir dir;
    // Ordinary text: the sentences of a small fixed vocabulary of common words.
    const std::vector<std::string> vocabulary = {
        "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are", "with",
        "as", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "word", "but", "what",
        "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use", "your", "how", "said",
        "an", "each", "she", "which", "do", "their", "time", "if", "will", "way", "about", "many", "then", "them",
        "write", "would", "like", "so", "these", "her", "long", "make", "thing", "see", "him", "two", "has", "look",
        "more", "day", "could", "go", "come", "did", "number", "sound", "no", "most", "people", "my", "over",
        "know", "water", "than", "call", "first", "who", "may", "down", "side", "been", "now", "find", "zone"};
    std::string base = dictionaryHeader + "[words]\nzoo\t1002\nzoning\t367\nzones\t273\nzombie\t245\n";
    for (const std::string& word : vocabulary) base += word + (word == "zone" ? "\t1637\n" : "\t980000\n");
    nlohmann::json config = nlohmann::json::parse(std::ifstream(sourceDir / "data" / "en" / "config.json"));
    config["baseDictionaries"] = {dir.write("base.zyndic", base)};
    config["userDictionary"] = (dir.path() / "user.zyndic").string();
    if (!learningKeys) config.erase("learning");
    LatinNlpSession session;
    session.loadConfigFromFile(dir.writeJson("config.json", config));
    int32_t today = day("2024-01-01");
    session.setClock([&today] { return onDay(today); });
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
    LatinDictionary* user = session.state.dictionaries[0].get();
    std::vector<std::string> sentence;
    for (int d = 0; d < 365; ++d, ++today) {
        for (int words = 0; words < 2000; words += 10) {
            sentence.clear();
            for (int w = 0; w < 10; ++w) sentence.push_back(vocabulary[pick(random)]);
            session.train(user, sentence, 3);
        }
        // The last use falls four days (8,000 words) before the end.
        if (d % 7 == 3) session.train(user, {"see", "you", "at", "Zorblax"}, 3);
    }
    // The user dictionary saved and loaded again: the load applies what training left owed by
    // the entries not trained since (the same as reading the saved file back).
    user->recalculateAllFrequencyScores();
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session.suggest("Zo", {"at"}, SuggestionRequestFlags(3u | (3u << 8)), results);
    std::size_t rank = results.size();
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i]->text == "Zorblax") rank = i;
    }
    return rank;
}

TEST(LearningOverAYear, AWordUsedOnceAWeekIsStillSuggestedAfterTwoLetters) {
    const std::size_t withKeys = weeklyWordRank(true);
    const std::size_t without = weeklyWordRank(false);
    RecordProperty("rankWithLearningKeys", static_cast<int>(withKeys));
    RecordProperty("rankWithoutThem", static_cast<int>(without));
    EXPECT_LT(withKeys, 3u);
    EXPECT_EQ(without, 3u);  // gone from the top three
}

}  // namespace
}  // namespace zyn::nlp
