// JSON forms of the session configuration and its weight records, the locale conversion, and
// the packed request flags.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using nlohmann::json;

std::string tagOf(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    return locale.toLanguageTag<std::string>(status);
}

json fullConfig() { return testing::configJson("user.txt", {"base1.txt", "base2.txt"}, 7, -3); }

TEST(SessionConfigJson, ReadsEveryField) {
    const auto config = fullConfig().get<LatinNlpSessionConfig>();
    EXPECT_EQ(tagOf(config.primaryLocale), "en-US");
    ASSERT_EQ(config.secondaryLocales.size(), 2u);
    EXPECT_EQ(tagOf(config.secondaryLocales[0]), "de-DE");
    EXPECT_EQ(tagOf(config.secondaryLocales[1]), "fr");
    EXPECT_EQ(config.baseDictionaries, (std::vector<std::string>{"base1.txt", "base2.txt"}));
    EXPECT_EQ(config.userDictionary, "user.txt");
    EXPECT_DOUBLE_EQ(config.predictionWeights.lookup.maxCostSum, 1.5);
    EXPECT_DOUBLE_EQ(config.predictionWeights.lookup.costIsEqualIgnoringCase, 0.25);
    EXPECT_EQ(config.predictionWeights.training.usageBonus, 7);
    EXPECT_EQ(config.predictionWeights.training.usageReductionOthers, -3);
    EXPECT_TRUE(config.keyProximityChecker.enabled);
    EXPECT_TRUE(config.keyProximityChecker.isInProximityInternal("q", "w"));
}

TEST(SessionConfigJson, WritesExactlyTheReadKeysAndRoundTrips) {
    const auto config = fullConfig().get<LatinNlpSessionConfig>();
    const json written = config;
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"baseDictionaries", "keyProximityChecker", "predictionWeights",
                                              "primaryLocale", "secondaryLocales", "userDictionary"}));
    EXPECT_EQ(written["predictionWeights"].size(), 2u);
    EXPECT_EQ(written["predictionWeights"]["training"],
              (json{{"usageBonus", 7}, {"usageReductionOthers", -3}}));
    EXPECT_TRUE(written["predictionWeights"]["training"]["usageBonus"].is_number_integer());
    EXPECT_EQ(written["primaryLocale"], "en-US");
    EXPECT_EQ(written["secondaryLocales"], (json{"de-DE", "fr"}));

    const auto again = written.get<LatinNlpSessionConfig>();
    EXPECT_EQ(json(again), written);
}

TEST(SessionConfigJson, TrainingWeightsAcceptAnyNumberAndBooleans) {
    struct Case {
        json value;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {2.7, 2}, {-2.7, -2}, {true, 1}, {false, 0}, {json(42u), 42}, {-5, -5}, {0.0, 0},
    };
    for (const Case& c : cases) {
        const json j = {{"usageBonus", c.value}, {"usageReductionOthers", c.value}};
        const auto weights = j.get<TrainingWeights>();
        EXPECT_EQ(weights.usageBonus, c.expected) << c.value.dump();
        EXPECT_EQ(weights.usageReductionOthers, c.expected) << c.value.dump();
    }
    for (const json& wrong : {json("5"), json::array({1}), json::object(), json(nullptr)}) {
        const json j = {{"usageBonus", wrong}, {"usageReductionOthers", 1}};
        EXPECT_THROW(j.get<TrainingWeights>(), json::type_error) << wrong.dump();
    }
}

// Each case removes or retypes one key; the error names it, the fields read before it hold
// their new values and the ones after it keep their old ones.
TEST(SessionConfigJson, MissingKeyOrWrongTypeFailsAtThatKey) {
    struct Case {
        std::vector<std::string> pointer;  // path to the key, outermost first
        bool remove;                      // remove the key, else give it a value of the wrong type
        std::string messagePart;
        bool primaryReplaced;
        bool userReplaced;
    };
    const std::vector<Case> cases = {
        {{"primaryLocale"}, true, "'primaryLocale'", false, false},
        {{"primaryLocale"}, false, "must be string, but is number", false, false},
        {{"secondaryLocales"}, true, "'secondaryLocales'", true, false},
        {{"secondaryLocales"}, false, "must be array", true, false},
        {{"baseDictionaries"}, true, "'baseDictionaries'", true, false},
        {{"baseDictionaries"}, false, "must be array", true, false},
        {{"userDictionary"}, true, "'userDictionary'", true, false},
        {{"userDictionary"}, false, "must be string", true, false},
        {{"predictionWeights"}, true, "'predictionWeights'", true, true},
        {{"predictionWeights", "lookup"}, true, "'lookup'", true, true},
        {{"predictionWeights", "lookup", "costTranspose"}, true, "'costTranspose'", true, true},
        {{"predictionWeights", "training"}, true, "'training'", true, true},
        {{"predictionWeights", "training", "usageBonus"}, true, "'usageBonus'", true, true},
        {{"predictionWeights", "training", "usageReductionOthers"}, true, "'usageReductionOthers'", true, true},
        {{"predictionWeights", "training", "usageReductionOthers"}, false, "must be number", true, true},
        {{"keyProximityChecker"}, true, "'keyProximityChecker'", true, true},
    };
    for (const Case& c : cases) {
        json j = fullConfig();
        json* parent = &j;
        for (std::size_t i = 0; i + 1 < c.pointer.size(); ++i) parent = &(*parent)[c.pointer[i]];
        if (c.remove) {
            parent->erase(c.pointer.back());
        } else {
            // A number where text or a list belongs, text where a number belongs.
            (*parent)[c.pointer.back()] = c.messagePart == "must be number" ? json("x") : json(12);
        }
        LatinNlpSessionConfig config;
        config.userDictionary = "old";
        try {
            from_json(j, config);
            ADD_FAILURE() << "no error for " << c.pointer.back();
        } catch (const json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos)
                << c.pointer.back() << ": " << e.what();
            EXPECT_EQ(dynamic_cast<const json::out_of_range*>(&e) != nullptr, c.remove) << e.what();
        }
        EXPECT_EQ(tagOf(config.primaryLocale) == "en-US", c.primaryReplaced) << c.pointer.back();
        EXPECT_EQ(config.userDictionary == "user.txt", c.userReplaced) << c.pointer.back();
    }
}

// A configuration error names the key path it was found at and what the key expects, so that
// a person editing the file finds the entry; a number beyond the 32-bit range is an error of
// that key, not a conversion.
TEST(SessionConfigJson, ErrorsNameTheKeyPathAndWhatIsExpected) {
    struct Case {
        std::vector<std::string> pointer;
        json value;  // null: remove the key
        std::string message;
        bool outOfRange;
    };
    const std::vector<Case> cases = {
        {{"predictionWeights", "lookup", "maxCostSum"}, "3",
         "type must be number, but is string at /predictionWeights/lookup/maxCostSum (expected a number)", false},
        {{"predictionWeights", "training", "usageBonus"}, 3e9,
         "number 3000000000.0 is out of the range of a 32-bit integer (-2147483648 to 2147483647) at "
         "/predictionWeights/training/usageBonus (expected a number from -2147483648 to 2147483647)",
         true},
        {{"predictionWeights", "training", "usageReductionOthers"}, json(-2147483649LL),
         "number -2147483649 is out of the range", true},
        {{"predictionWeights", "training", "usageBonus"}, json(4294967296ULL), "number 4294967296 is out of the range", true},
        {{"predictionWeights", "training", "usageBonus"}, json(nullptr),
         "key 'usageBonus' not found at /predictionWeights/training/usageBonus", true},
        {{"keyProximityChecker", "enabled"}, "yes",
         "type must be boolean, but is string at /keyProximityChecker/enabled (expected true or false)", false},
        {{"secondaryLocales"}, json::array({1}), "type must be string, but is number at /secondaryLocales", false},
    };
    for (const Case& c : cases) {
        json j = fullConfig();
        json* parent = &j;
        for (std::size_t i = 0; i + 1 < c.pointer.size(); ++i) parent = &(*parent)[c.pointer[i]];
        if (c.value.is_null()) {
            parent->erase(c.pointer.back());
        } else {
            (*parent)[c.pointer.back()] = c.value;
        }
        LatinNlpSessionConfig config;
        try {
            from_json(j, config);
            ADD_FAILURE() << "no error for " << c.pointer.back();
        } catch (const json::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(dynamic_cast<const json::out_of_range*>(&e) != nullptr, c.outOfRange) << e.what();
        }
    }
    // The edges of the range convert.
    const json edges = {{"usageBonus", 2147483647.9}, {"usageReductionOthers", -2147483648.0}};
    const auto weights = edges.get<TrainingWeights>();
    EXPECT_EQ(weights.usageBonus, 2147483647);
    EXPECT_EQ(weights.usageReductionOthers, -2147483647 - 1);
}

TEST(SessionConfigJson, KeysThatAreNotNamedAreIgnored) {
    json j = fullConfig();
    j["comment"] = "ignored";
    j["predictionWeights"]["training"]["extra"] = "x";
    EXPECT_EQ(j.get<LatinNlpSessionConfig>().predictionWeights.training.usageBonus, 7);
}

// The keys a configuration holds beyond what it reads are reported by their paths, and only
// those: everything the readers take (optional parts included) and the keyboard's own keys in
// the proximity mapping are known.
TEST(SessionConfigJson, UnknownKeysAreListedByTheirPaths) {
    json j = fullConfig();
    EXPECT_TRUE(unknownConfigKeys(j).empty());

    j["predictionWeights"]["lookup"]["maxCostSun"] = 3;                      // misspelt
    j["predictionWeights"]["lookup"].erase("maxCostSum");                    // (missing is an error of its own)
    j["comment"] = "a note";                                                  // top level
    j["keyProximityChecker"]["mapping"]["\u00e9"] = json::array({"e"});   // a key of the keyboard: known
    j["keyProximityChecker"]["enable"] = true;                                // misspelt
    j["predictionWeights"]["training"]["extra"] = json::object({{"deeper", 1}});  // an unknown object: not entered
    j["normalizeApostrophes"] = true;                                         // optional keys are known
    j["hideHiddenNextWords"] = false;
    j["predictionWeights"]["ranking"] = json(RankingWeights{});
    j["predictionWeights"]["ranking"]["autoCommit"] = 0.5;
    j["secondaryLocales"] = json::array({json::object({{"inArray", 1}})});   // arrays are values: not entered
    EXPECT_EQ(unknownConfigKeys(j),
              (std::vector<std::string>{"comment", "keyProximityChecker.enable", "predictionWeights.lookup.maxCostSun",
                                        "predictionWeights.ranking.autoCommit", "predictionWeights.training.extra"}));

    // A value of the wrong kind where an object belongs is not looked into; a document that is
    // not an object has no keys.
    json wrongKind = fullConfig();
    wrongKind["predictionWeights"] = 5;
    EXPECT_TRUE(unknownConfigKeys(wrongKind).empty());
    EXPECT_TRUE(unknownConfigKeys(json::array({1, 2})).empty());
    EXPECT_TRUE(unknownConfigKeys(json()).empty());
}

// Every key of the bundled configuration, and of what writing it back gives, is one the session
// reads.
TEST(SessionConfigJson, TheBundledConfigurationHasNoUnknownKeys) {
    std::ifstream in(std::filesystem::path(ZYN_TEST_SOURCE_DIR) / "data" / "en" / "config.json");
    ASSERT_TRUE(in.is_open());
    const json bundled = json::parse(in);
    EXPECT_EQ(unknownConfigKeys(bundled), std::vector<std::string>{});
    EXPECT_EQ(unknownConfigKeys(json(bundled.get<LatinNlpSessionConfig>())), std::vector<std::string>{});
}

TEST(LocaleJson, LanguageTagsRoundTrip) {
    for (const std::string tag : {"en-US", "de-CH", "sr-Latn-RS", "pt-BR", "fr", "zh-Hant-TW"}) {
        const auto locale = json(tag).get<icu::Locale>();
        EXPECT_EQ(json(locale), json(tag)) << tag;
    }
}

TEST(LocaleJson, EmptyAndUnparsableTagsAreNotReported) {
    for (const std::string tag : {"", "!!", "en_US_POSIX", "123456789", "a-b-c-d-e-f-g"}) {
        icu::Locale locale = icu::Locale::getGermany();
        EXPECT_NO_THROW(json(tag).get_to(locale)) << tag;
        EXPECT_NO_THROW((void)json(locale).dump()) << tag;
    }
    EXPECT_THROW(json(5).get<icu::Locale>(), json::type_error);
}

TEST(SuggestionRequestFlagsTest, FieldsOfThePackedWord) {
    const SuggestionRequestFlags all(-1);
    EXPECT_EQ(all.flags, 0xFFFFFFFFu);
    EXPECT_EQ(all.suggestionLimit(), 255u);
    EXPECT_EQ(all.ngramLimit(), 15u);
    EXPECT_EQ(all.casingMode(), 15u);
    EXPECT_TRUE(all.casingUpper());
    EXPECT_TRUE(all.allowOffensive());
    EXPECT_TRUE(all.allowHidden());

    const SuggestionRequestFlags some(0x0001'1305u);  // limit 5, ngram 3, casing 1, offensive
    EXPECT_EQ(some.suggestionLimit(), 5u);
    EXPECT_EQ(some.ngramLimit(), 3u);
    EXPECT_EQ(some.casingMode(), 1u);
    EXPECT_TRUE(some.casingTitle());
    EXPECT_FALSE(some.casingUpper());
    EXPECT_TRUE(some.allowOffensive());
    EXPECT_FALSE(some.allowHidden());
    EXPECT_EQ(SuggestionRequestFlags(0x0004'0000).flags, 0x0004'0000u);  // uninterpreted bits kept
}

}  // namespace
}  // namespace zyn::nlp
