// The matcher: loading configuration files, and dividing words by the rules in order.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace {

using zyn::nlp::SyllableMatcher;
using ::testing::ElementsAre;

// Writes `content` to a file of its own in the test's temporary directory.
std::string writeFile(const std::string& name, const std::string& content) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "zyn_syllables";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A configuration with the sets V (a e o) and C (l m t) and the given rules, each a JSON
// array of token strings.
std::string config(const std::vector<std::string>& rules, const std::string& extraSets = "") {
    std::string j = R"({"characterSets":[{"name":"vowels","shorthand":"V","values":["a","e","o"]},)"
                    R"({"name":"consonants","shorthand":"C","values":["l","m","t"]})" +
                    extraSets + R"(],"divisionRules":[)";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        j += (i > 0 ? "," : "") + std::string(R"({"name":"rule)") + std::to_string(i) + R"(","tokens":)" +
             rules[i] + "}";
    }
    return j + "]}";
}

std::vector<std::string> divide(const SyllableMatcher& matcher, const std::string& word) {
    std::vector<std::string> syllables = {"stale"};
    matcher.divideWordIntoSyllables(word, syllables);
    return syllables;
}

SyllableMatcher matcherFor(const std::string& name, const std::vector<std::string>& rules,
                           const std::string& extraSets = "") {
    return SyllableMatcher(writeFile(name, config(rules, extraSets)));
}

TEST(SyllableMatcher, DividesMotel) {
    const auto matcher = matcherFor("motel.json", {R"(["<V><C><EOW>"])", R"(["<V>-<C>"])"});
    EXPECT_THAT(divide(matcher, "motel"), ElementsAre("mo", "tel"));
    // Without the first rule, el would split too.
    const auto plain = matcherFor("motel-plain.json", {R"(["<V>-<C>"])"});
    EXPECT_THAT(divide(plain, "motel"), ElementsAre("mo", "te", "l"));
}

TEST(SyllableMatcher, LoadsTheConfigurationAndAppendsTheBuiltInSets) {
    const auto matcher = matcherFor("load.json", {R"(["<V>-<C>", "<C><\\1>"])"});
    const auto& sets = matcher.config.characterSets;
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[2].shorthand, "SOW");
    EXPECT_EQ(sets[3].shorthand, "EOW");
    ASSERT_EQ(matcher.config.divisionRules.size(), 1u);
    const auto& rule = matcher.config.divisionRules[0];
    EXPECT_EQ(rule.name, "rule0");
    EXPECT_THAT(rule.tokens, ElementsAre("<V>-<C>", "<C><\\1>"));
    ASSERT_EQ(rule.parsedTokens.size(), 2u);
    EXPECT_EQ(rule.parsedTokens[0].values.size(), 9u);
    EXPECT_EQ(rule.parsedTokens[1].values.size(), 3u);
}

TEST(SyllableMatcher, DividesEdgeCases) {
    struct Case {
        std::vector<std::string> rules;
        std::string word;
        std::vector<std::string> syllables;
    };
    const std::vector<Case> cases = {
        {{R"(["<V>-<C>"])"}, "", {""}},
        {{R"(["<V>-<C>"])"}, "xyz", {"xyz"}},
        // Boundaries before the first byte or after the last make no empty syllable.
        {{R"(["<SOW>-", "-<EOW>"])"}, "motel", {"motel"}},
        {{R"(["<SOW>-<C>", "<V>-<EOW>"])"}, "tome", {"tome"}},
        {{R"(["<SOW>-", "-<EOW>"])"}, "", {""}},
        // SOW and EOW match the framing and a # inside the word.
        {{R"(["<SOW><C>-"])"}, "ma#ta", {"m", "a#t", "a"}},
        {{R"(["-<SOW>"])"}, "ma#ta", {"ma", "#ta"}},
        {{R"(["<EOW>-"])"}, "ma#ta", {"ma#", "ta"}},
        {{R"(["<V>-<EOW>"])"}, "mo", {"mo"}},
        // Bytes, not letters: upper case does not match lower-case members.
        {{R"(["<V>-<C>"])"}, "MOTEL", {"MOTEL"}},
        {{R"(["<V>-<C>"])"}, "MotEl", {"Mo", "tEl"}},
        // A dash after literal text is literal: a-a is the text "a-a".
        {{R"(["a-a"])"}, "aaaa", {"aaaa"}},
        // Occurrences of one value do not overlap: aa at 1 and 3 of #aaaa#, not at 2.
        {{R"(["<V>-<V>"])"}, "aaaa", {"a", "aa", "a"}},
        // An earlier boundary inside a later match drops that occurrence whole (its own
        // boundary between m and o is not written either).
        {{R"(["<C>-<C>"])", R"(["<C><C>-<V>"])"}, "atmo", {"at", "mo"}},
        {{R"(["<C><C>-<V>"])"}, "atmo", {"atm", "o"}},
        // An earlier no-boundary where a later match wants a boundary drops it likewise.
        {{R"(["<C><C>"])", R"(["<V>-<C>-<C>"])"}, "atmo", {"atmo"}},
        {{R"(["<V>-<C>-<C>"])"}, "atmo", {"a", "t", "mo"}},
        // A dropped occurrence does not stop the search: the next one is still applied.
        {{R"(["<SOW>mo<C>"])", R"(["<V>-<C>"])"}, "momomo", {"momo", "mo"}},
        // Rules, and tokens within a rule, apply in order; the first decision stands.
        {{R"(["<C><V>"])", R"(["<V>-<C>", "<C>-<V>"])"}, "atom", {"a", "to", "m"}},
        {{R"(["<C>-<V>"])", R"(["<C><V>"])"}, "atom", {"at", "om"}},
        {{R"(["<C><V>", "<C>-<V>"])"}, "atom", {"atom"}},
        {{R"(["<C>-<V>", "<C><V>"])"}, "atom", {"at", "om"}},
        // Divisions at both ends and in the middle of one value.
        {{R"(["-<V>-<C>-"])"}, "lamo", {"l", "a", "m", "o"}},
    };
    int i = 0;
    for (const Case& c : cases) {
        const auto matcher = matcherFor("edge" + std::to_string(i++) + ".json", c.rules);
        EXPECT_EQ(divide(matcher, c.word), c.syllables) << "word: " << c.word << ", first rule: " << c.rules[0];
    }
}

TEST(SyllableMatcher, DividesMultiByteMembersAtCharacterBoundaries) {
    const auto matcher = matcherFor("utf8.json", {R"(["<U>-<C>"])"},
                                    R"(,{"name":"umlauts","shorthand":"U","values":["ä","ö"]})");
    EXPECT_THAT(divide(matcher, "mätöl"), ElementsAre("mä", "tö", "l"));
}

// Empty texts occur everywhere without advancing; they are skipped, and the other values of
// the same token and the later rules still apply.
TEST(SyllableMatcher, SkipsValuesWithEmptyText) {
    const auto matcher = matcherFor("empty.json", {R"(["", "-", "---", "<N>-", "<V>-<C>"])"},
                                    R"(,{"name":"nothing","shorthand":"N","values":["", "o"]})");
    const auto& tokens = matcher.config.divisionRules[0].parsedTokens;
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_TRUE(tokens[0].values[0].text.empty());
    EXPECT_TRUE(tokens[1].values[0].text.empty());
    EXPECT_THAT(divide(matcher, "motel"), ElementsAre("mo", "te", "l"));
}

TEST(SyllableMatcher, OwnStartOfWordSetHidesTheBuiltInOne) {
    const auto matcher = matcherFor("own-sow.json", {R"(["<SOW>-<C>"])"},
                                    R"(,{"name":"my start","shorthand":"SOW","values":["a"]})");
    EXPECT_EQ(matcher.config.characterSets.size(), 5u);
    EXPECT_THAT(divide(matcher, "motel"), ElementsAre("motel"));
    EXPECT_THAT(divide(matcher, "ml"), ElementsAre("ml"));
    EXPECT_THAT(divide(matcher, "mal"), ElementsAre("ma", "l"));
}

// Written back and read again, the built-in sets appear twice, with the same divisions.
TEST(SyllableMatcher, ToJsonRoundTripGivesTheBuiltInSetsTwice) {
    const auto matcher = matcherFor("trip.json", {R"(["<V><C><EOW>"])", R"(["<SOW>-<C>", "<V>-<C>"])"});
    const nlohmann::json written = matcher.config;
    EXPECT_EQ(written.at("divisionRules").at(1),
              nlohmann::json::parse(R"({"name":"rule1","tokens":["<SOW>-<C>","<V>-<C>"]})"));
    const auto again = SyllableMatcher(writeFile("trip-again.json", written.dump()));
    const auto& sets = again.config.characterSets;
    ASSERT_EQ(sets.size(), 6u);
    EXPECT_EQ(sets[2].shorthand, "SOW");
    EXPECT_EQ(sets[3].shorthand, "EOW");
    EXPECT_EQ(sets[4].shorthand, "SOW");
    EXPECT_EQ(sets[5].shorthand, "EOW");
    for (const std::string word : {"motel", "tomato", "", "lame", "atom"}) {
        EXPECT_EQ(divide(again, word), divide(matcher, word)) << word;
    }
}

TEST(SyllableMatcher, ReloadReplacesTheConfiguration) {
    auto matcher = matcherFor("first.json", {R"(["<V>-<C>"])"});
    matcher.loadConfigFromFile(writeFile("second.json", config({R"(["<C>-<V>"])"})));
    EXPECT_EQ(matcher.config.characterSets.size(), 4u);
    EXPECT_THAT(divide(matcher, "motel"), ElementsAre("m", "ot", "el"));
}

// A failing reload keeps what was read before the failure: the new sets and rules, with the
// rules compiled up to the failing token.
TEST(SyllableMatcher, FailingReloadKeepsWhatWasRead) {
    auto matcher = matcherFor("before.json", {R"(["<V>-<C>"])"});
    EXPECT_THROW(matcher.loadConfigFromFile(writeFile("bad-token.json", config({R"(["<C>-<V>", "<X>", "<V>"])"}))),
                 std::runtime_error);
    ASSERT_EQ(matcher.config.divisionRules.size(), 1u);
    EXPECT_THAT(matcher.config.divisionRules[0].tokens, ElementsAre("<C>-<V>", "<X>", "<V>"));
    EXPECT_EQ(matcher.config.divisionRules[0].parsedTokens.size(), 1u);
    EXPECT_EQ(matcher.config.characterSets.size(), 4u);
}

std::string loadError(const std::string& name, const std::string& content) {
    try {
        SyllableMatcher matcher(writeFile(name, content));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

template <class Exception>
void expectLoadThrows(const std::string& name, const std::string& content) {
    EXPECT_THROW(SyllableMatcher(writeFile(name, content)), Exception) << name << ": " << content;
}

TEST(SyllableMatcher, RejectsUnreadableAndMalformedFiles) {
    using nlohmann::json;
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "zyn_no_such_file.json").string();
    EXPECT_THROW(SyllableMatcher{missing}, json::parse_error);
    EXPECT_THROW(SyllableMatcher{::testing::TempDir()}, json::parse_error);  // a directory
    expectLoadThrows<json::parse_error>("empty.json", "");
    expectLoadThrows<json::parse_error>("blank.json", "  \n");
    expectLoadThrows<json::parse_error>("truncated.json", R"({"characterSets":[)");
    expectLoadThrows<json::parse_error>("comment.json", "// sets\n" + config({}));
    // Text after the value is not examined.
    EXPECT_EQ(loadError("trailing.json", config({R"(["<V>-<C>"])"}) + " trailing text"), "(no error)");
    // Other keys are ignored.
    EXPECT_EQ(loadError("extra.json", R"({"characterSets":[],"divisionRules":[],"version":3})"), "(no error)");
}

TEST(SyllableMatcher, RejectsMissingKeysAndWrongTypes) {
    using nlohmann::json;
    const std::vector<std::string> missing = {
        R"({"divisionRules":[]})",
        R"({"characterSets":[]})",
        R"({"characterSets":[{"shorthand":"V","values":[]}],"divisionRules":[]})",
        R"({"characterSets":[{"name":"v","values":[]}],"divisionRules":[]})",
        R"({"characterSets":[{"name":"v","shorthand":"V"}],"divisionRules":[]})",
        R"({"characterSets":[],"divisionRules":[{"tokens":[]}]})",
        R"({"characterSets":[],"divisionRules":[{"name":"r"}]})",
    };
    for (std::size_t i = 0; i < missing.size(); ++i) {
        expectLoadThrows<json::out_of_range>("missing" + std::to_string(i) + ".json", missing[i]);
    }
    const std::vector<std::string> wrong = {
        "[]",
        "42",
        R"({"characterSets":{},"divisionRules":[]})",
        R"({"characterSets":[],"divisionRules":{}})",
        R"({"characterSets":[{"name":1,"shorthand":"V","values":[]}],"divisionRules":[]})",
        R"({"characterSets":[{"name":"v","shorthand":"V","values":["a",2]}],"divisionRules":[]})",
        R"({"characterSets":[],"divisionRules":[{"name":"r","tokens":"<V>"}]})",
        R"({"characterSets":[],"divisionRules":[{"name":"r","tokens":[null]}]})",
    };
    for (std::size_t i = 0; i < wrong.size(); ++i) {
        expectLoadThrows<json::type_error>("wrong" + std::to_string(i) + ".json", wrong[i]);
    }
}

TEST(SyllableMatcher, RejectsBadTokenStrings) {
    EXPECT_EQ(loadError("unknown.json", config({R"(["<V>-<Q>"])"})),
              "Failed to parse token str: No such character set with shorthand 'Q'");
    EXPECT_EQ(loadError("malformed.json", config({R"(["<V>-\\<C>"])"})),
              "Unable to correctly parse token string (error at index 4)");
    std::string huge = R"(["<S>)";
    for (int k = 0; k < 9; ++k) {
        huge += "<S>";
    }
    huge += R"("])";
    EXPECT_EQ(loadError("huge.json", config({huge}, R"(,{"name":"twenty","shorthand":"S","values":)"
                                                    R"(["a","b","c","d","e","f","g","h","i","j",)"
                                                    R"("k","l","m","n","o","p","q","r","s","t"]})")),
              "Failed to parse token str: Expansion into more than 100000 values");
}

TEST(SyllableMatcher, DividesAVeryLongWord) {
    const auto matcher = matcherFor("long.json", {R"(["<V>-<C>"])"});
    std::string word;
    for (int k = 0; k < 50000; ++k) {
        word += "ta";
    }
    std::vector<std::string> syllables;
    matcher.divideWordIntoSyllables(word, syllables);
    ASSERT_EQ(syllables.size(), 50000u);
    EXPECT_EQ(syllables.front(), "ta");
    EXPECT_EQ(syllables.back(), "ta");
}

}  // namespace

namespace {

// The division written out plainly, step by step, without any shortcut: the oracle for the
// matcher's pruning of values that cannot occur.
std::vector<std::string> referenceDivide(const zyn::nlp::SyllableMatcherConfig& config, const std::string& word) {
    const std::string framed = "#" + word + "#";
    std::vector<int> marks(framed.size() + 1, 0);
    auto inD = [](const std::vector<std::size_t>& d, std::size_t i) {
        return std::find(d.begin(), d.end(), i) != d.end();
    };
    for (const auto& rule : config.divisionRules) {
        for (const auto& token : rule.parsedTokens) {
            for (const auto& value : token.values) {
                const std::size_t length = value.text.size();
                if (length == 0) {
                    continue;
                }
                for (std::size_t s = framed.find(value.text); s != std::string::npos;
                     s = framed.find(value.text, s + length)) {
                    bool conflict = false;
                    for (std::size_t i = 0; i <= length; ++i) {
                        const int m = marks[s + i];
                        conflict = conflict || (m == 2 && inD(value.divisions, i)) ||
                                   (m == 1 && i > 0 && i < length && !inD(value.divisions, i));
                    }
                    if (conflict) {
                        continue;
                    }
                    for (std::size_t j = 0; j <= length; ++j) {
                        if (inD(value.divisions, j)) {
                            marks[s + j] = 1;
                        } else if (j > 0 && j < length) {
                            marks[s + j] = 2;
                        }
                    }
                }
            }
        }
    }
    std::vector<std::string> syllables(1);
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (k > 0 && marks[k + 1] == 1) {
            syllables.emplace_back();
        }
        syllables.back().push_back(word[k]);
    }
    return syllables;
}

TEST(SyllableMatcher, AgreesWithAPlainDivisionOnRandomWords) {
    const SyllableMatcher matcher(std::string(ZYN_TEST_SOURCE_DIR) + "/data/syllables/en.json");
    const std::vector<std::string> pieces = {"a", "e", "i", "o", "u", "y", "b", "c", "d", "g", "h", "k", "l",
                                             "m", "n", "p", "r", "s", "t", "w", "x", "#", "\xC3\xA4", "ing",
                                             "tion", "le", "ed", "th", "ck"};
    std::mt19937 random(99);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 9);
    for (int round = 0; round < 3000; ++round) {
        std::string word;
        for (int k = length(random); k > 0; --k) {
            word += pieces[pick(random)];
        }
        ASSERT_EQ(divide(matcher, word), referenceDivide(matcher.config, word)) << "word: " << word;
    }
}

}  // namespace
