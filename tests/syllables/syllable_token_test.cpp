// Compilation of token strings: pieces, expansion order, boundaries and the failures.
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zynkey/zynkey.hpp"

namespace {

using zyn::nlp::SyllableCharacterSet;
using zyn::nlp::SyllableDivisionRuleToken;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::vector<SyllableCharacterSet> kSets = {
    {"vowels", "V", {"a", "e", "o"}},
    {"consonants", "C", {"l", "m"}},
    {"empty", "E", {}},
    {"umlauts", "U", {"\xC3\xA4", "\xC3\xB6"}},
    {"start-of-word", "SOW", {"#"}},
    {"end-of-word", "EOW", {"#"}},
};

// "text|division,division" per value, for compact expectations.
std::vector<std::string> describe(const SyllableDivisionRuleToken& token) {
    std::vector<std::string> out;
    for (const auto& value : token.values) {
        std::string s = value.text + "|";
        for (std::size_t i = 0; i < value.divisions.size(); ++i) {
            s += (i > 0 ? "," : "") + std::to_string(value.divisions[i]);
        }
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> compile(const std::string& tokenString) {
    return describe(SyllableDivisionRuleToken(tokenString, kSets));
}

std::string errorOf(const std::string& tokenString, const std::vector<SyllableCharacterSet>& sets = kSets) {
    try {
        SyllableDivisionRuleToken token(tokenString, sets);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(SyllableTokenPattern, IsTheSixtyOneCharacterPattern) {
    EXPECT_EQ(zyn::nlp::tokenPattern.size(), 61u);
    EXPECT_EQ(zyn::nlp::tokenPattern.substr(0, 13), "\\\\\\\\[\\\\\\\\<-]|");
    // Built once: every call returns the same object.
    EXPECT_EQ(&zyn::nlp::tokenRegex(), &zyn::nlp::tokenRegex());
    EXPECT_EQ(zyn::nlp::tokenRegex().mark_count(), 0u);
}

// The hand-written splitter against iterating tokenRegex, on random short token strings
// over the characters that matter to the pattern (and a multi-byte letter).
TEST(SyllableTokenPattern, SplitterGivesTheRegexPieces) {
    const std::vector<std::string> alphabet = {"a", "Z", "0", "7", "-", "<", ">", "\\", "#", " ", "\xC3\xA4", "V"};
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        for (int k = length(random); k > 0; --k) {
            s += alphabet[pick(random)];
        }
        // Reference: the pieces of the regex matches while each begins where the last ended.
        std::vector<std::string> expected;
        std::size_t d = 0;
        bool failed = false;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), zyn::nlp::tokenRegex()); it != std::sregex_iterator();
             ++it) {
            if (static_cast<std::size_t>(it->position()) != d) {
                failed = true;
                break;
            }
            expected.push_back(it->str());
            d += static_cast<std::size_t>(it->length());
        }
        failed = failed || d != s.size();
        try {
            const auto pieces = zyn::nlp::splitTokenString(s);
            ASSERT_FALSE(failed) << "token string: " << s;
            ASSERT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), expected) << "token string: " << s;
        } catch (const std::runtime_error& e) {
            ASSERT_TRUE(failed) << "token string: " << s;
            ASSERT_EQ(std::string(e.what()),
                      "Unable to correctly parse token string (error at index " + std::to_string(d) + ")")
                << "token string: " << s;
        }
    }
}

TEST(SyllableToken, CompilesIntoValuesWithDivisions) {
    struct Case {
        std::string tokenString;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        // The first reference varies slowest; the division sits after the vowel.
        {"<V>-<C>", {"al|1", "am|1", "el|1", "em|1", "ol|1", "om|1"}},
        {"<C><\\1>", {"ll|", "mm|"}},
        // A dash after literal text belongs to the literal.
        {"ab-c", {"ab-c|"}},
        {"-ab", {"ab|0"}},
        {"<V>---<C>", {"al|1", "am|1", "el|1", "em|1", "ol|1", "om|1"}},
        {"", {"|"}},
        {"-", {"|0"}},
        {"---", {"|0"}},
        {"<SOW>-", {"#|1"}},
        {"-<C>le<EOW>", {"lle#|0", "mle#|0"}},
        {"<U>-x-", {"\xC3\xA4x-|2", "\xC3\xB6x-|2"}},
        {"-<U>-<U>", {"\xC3\xA4\xC3\xA4|0,2", "\xC3\xA4\xC3\xB6|0,2", "\xC3\xB6\xC3\xA4|0,2", "\xC3\xB6\xC3\xB6|0,2"}},
        // Escapes: two backslashes and the character; the piece without its first character.
        {"\\\\<", {"\\<|"}},
        {"a\\\\-b", {"a\\-b|"}},
        {"\\\\\\", {"\\\\|"}},
        // > is literal text outside a reference.
        {"a>b", {"a>b|"}},
        // A back-reference may come before the reference it names.
        {"<\\1>-<C>", {"ll|1", "mm|1"}},
        {"<E>", {}},
        {"<V><E>-", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compile(c.tokenString), c.values) << "token string: " << c.tokenString;
    }
}

TEST(SyllableToken, ValuesKeepTheirTextAndBoundaries) {
    const auto token = SyllableDivisionRuleToken("<V>-<C>", kSets);
    ASSERT_EQ(token.values.size(), 6u);
    EXPECT_EQ(token.values[5].text, "om");
    EXPECT_THAT(token.values[5].divisions, ElementsAre(1u));
}

// Each reference to a shorthand picks its own member, as back-reference numbering counts
// them: <C><C> is every pair, and <V>-<C><V> allows two different vowels.
TEST(SyllableToken, RepeatedReferencesAreIndependent) {
    EXPECT_EQ(compile("<C><C>"), (std::vector<std::string>{"ll|", "lm|", "ml|", "mm|"}));
    const auto values = compile("<V>-<C><V>");
    EXPECT_EQ(values.size(), 18u);
    EXPECT_EQ(values[1], "ale|1");
    EXPECT_EQ(values[17], "omo|1");
    EXPECT_EQ(compile("<C><V><\\1><\\2>"),
              (std::vector<std::string>{"lala|", "lele|", "lolo|", "mama|", "meme|", "momo|"}));
}

// Expansion order equals utils::forEachCombination over the referenced sets.
TEST(SyllableToken, ExpansionOrderIsThatOfForEachCombination) {
    const std::vector<SyllableCharacterSet> sets = {
        {"a", "A", {"1", "2"}}, {"b", "B", {"x", "y", "z"}}, {"c", "C", {"p", "q"}}};
    std::vector<std::string> expected;
    std::vector<const std::vector<std::string>*> lists = {&sets[0].values, &sets[1].values, &sets[2].values,
                                                          &sets[0].values};
    zyn::utils::forEachCombination<std::string>(lists, [&](std::vector<std::string> c) {
        expected.push_back(c[0] + c[1] + "." + c[2] + c[3] + "|");
    });
    EXPECT_EQ(describe(SyllableDivisionRuleToken("<A><B>.<C><A>", sets)), expected);
}

TEST(SyllableToken, ShorthandLookupTakesTheFirstSet) {
    const std::vector<SyllableCharacterSet> sets = {
        {"mine", "SOW", {"^"}}, {"start-of-word", "SOW", {"#"}}, {"lower", "v", {"a"}}};
    EXPECT_EQ(describe(SyllableDivisionRuleToken("<SOW>", sets)), (std::vector<std::string>{"^|"}));
    // Case-sensitive: <V> is not <v>.
    EXPECT_EQ(errorOf("<V>", sets), "Failed to parse token str: No such character set with shorthand 'V'");
}

TEST(SyllableToken, RejectsMalformedTokenStrings) {
    struct Case {
        std::string tokenString;
        std::string message;
    };
    const std::string index = "Unable to correctly parse token string (error at index ";
    const std::string shorthand = "Failed to parse token str: No such character set with shorthand ";
    const std::vector<Case> cases = {
        {"<X>", shorthand + "'X'"},
        {"<V>-<Cons1>", shorthand + "'Cons1'"},
        {"\\<", index + "0)"},       // one backslash only
        {"ab\\-", index + "2)"},     // one backslash before a dash
        {"a\\", index + "1)"},       // trailing backslash
        {"<V", index + "0)"},        // unterminated reference
        {"<>", index + "0)"},        // empty shorthand
        {"<a-b>", index + "0)"},     // not letters or digits
        {"<V><\\123>", index + "3)"}, // back-reference of three digits
        {"<\\>", index + "0)"},
        // The index check runs over the whole string before shorthands are looked up.
        {"<X>\\<", index + "3)"},
        {"<\\0>", "Failed to parse token str: Back-reference '<\\0>' does not name one of the 0 character set "
                  "references"},
        {"<V><\\0>", "Failed to parse token str: Back-reference '<\\0>' does not name one of the 1 character set "
                     "references"},
        {"<V>-<C><\\3>", "Failed to parse token str: Back-reference '<\\3>' does not name one of the 2 character "
                         "set references"},
        // An unknown shorthand is reported before a bad back-reference.
        {"<\\5><X>", shorthand + "'X'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.tokenString), c.message) << "token string: " << c.tokenString;
    }
}

std::vector<SyllableCharacterSet> setsOfSize(int count, int members) {
    std::vector<SyllableCharacterSet> sets;
    for (int s = 0; s < count; ++s) {
        SyllableCharacterSet set{"set", "S" + std::to_string(s), {}};
        for (int m = 0; m < members; ++m) {
            set.values.push_back(std::string(1, static_cast<char>('a' + m)));
        }
        sets.push_back(set);
    }
    return sets;
}

std::string referencesTo(int count) {
    std::string tokenString;
    for (int s = 0; s < count; ++s) {
        tokenString += "<S" + std::to_string(s) + ">-";
    }
    return tokenString;
}

// The product of the set sizes is checked before expanding: 20^10 values fail at once.
TEST(SyllableToken, RejectsAnExpansionAboveTheLimit) {
    const std::string message = "Failed to parse token str: Expansion into more than 100000 values";
    EXPECT_EQ(errorOf(referencesTo(10), setsOfSize(10, 20)), message);
    EXPECT_EQ(errorOf(referencesTo(6), setsOfSize(6, 7)), message);  // 117,649
    // An empty set makes the product 0, however large the others.
    auto sets = setsOfSize(10, 20);
    sets.push_back({"empty", "E", {}});
    EXPECT_TRUE(SyllableDivisionRuleToken(referencesTo(10) + "<E>", sets).values.empty());
    // Exactly at the limit compiles.
    const SyllableDivisionRuleToken atLimit(referencesTo(5), setsOfSize(5, 10));
    ASSERT_EQ(atLimit.values.size(), SyllableDivisionRuleToken::maxValues);
    EXPECT_EQ(atLimit.values.back().text, "jjjjj");
    EXPECT_THAT(atLimit.values.back().divisions, ElementsAre(1u, 2u, 3u, 4u, 5u));
}

TEST(SyllableToken, ThreeSetsOfTenGiveAThousandValues) {
    const SyllableDivisionRuleToken token("<S0><S1>-<S2>", setsOfSize(3, 10));
    ASSERT_EQ(token.values.size(), 1000u);
    EXPECT_EQ(token.values[123].text, "bcd");
}

// Long token strings neither recurse per character (std::regex would) nor per reference.
TEST(SyllableToken, CompilesVeryLongTokenStrings) {
    const std::string literal(100000, 'a');
    const SyllableDivisionRuleToken token("-" + literal + "<EOW>", kSets);
    ASSERT_EQ(token.values.size(), 1u);
    EXPECT_EQ(token.values[0].text, literal + "#");
    EXPECT_THAT(token.values[0].divisions, ElementsAre(0u));

    std::string references;
    for (int k = 0; k < 100000; ++k) {
        references += "<SOW>";
    }
    const SyllableDivisionRuleToken framed(references, kSets);
    ASSERT_EQ(framed.values.size(), 1u);
    EXPECT_EQ(framed.values[0].text, std::string(100000, '#'));

    EXPECT_EQ(errorOf(literal + "<"), "Unable to correctly parse token string (error at index 100000)");
}

TEST(SyllableCharacterSetJson, RoundTripsAndRequiresEveryKey) {
    const SyllableCharacterSet set{"vowels", "V", {"a", "\xC3\xA4"}};
    const nlohmann::json j = set;
    EXPECT_EQ(j, nlohmann::json::parse(R"({"name":"vowels","shorthand":"V","values":["a","ä"]})"));
    const auto back = j.get<SyllableCharacterSet>();
    EXPECT_EQ(back.name, set.name);
    EXPECT_EQ(back.shorthand, set.shorthand);
    EXPECT_EQ(back.values, set.values);

    EXPECT_THROW(nlohmann::json::parse(R"({"name":"v","values":[]})").get<SyllableCharacterSet>(),
                 nlohmann::json::out_of_range);
    EXPECT_THROW(nlohmann::json::parse(R"({"name":"v","shorthand":"V","values":"aeiou"})").get<SyllableCharacterSet>(),
                 nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json::parse(R"({"name":"v","shorthand":"V","values":[1]})").get<SyllableCharacterSet>(),
                 nlohmann::json::type_error);
}

TEST(SyllableCharacterSet, DefaultSetsMarkStartAndEnd) {
    ASSERT_EQ(zyn::nlp::defaultCharacterSets.size(), 2u);
    EXPECT_EQ(zyn::nlp::defaultCharacterSets[0].name, "start-of-word");
    EXPECT_EQ(zyn::nlp::defaultCharacterSets[0].shorthand, "SOW");
    EXPECT_THAT(zyn::nlp::defaultCharacterSets[0].values, ElementsAre("#"));
    EXPECT_EQ(zyn::nlp::defaultCharacterSets[1].name, "end-of-word");
    EXPECT_EQ(zyn::nlp::defaultCharacterSets[1].shorthand, "EOW");
    EXPECT_THAT(zyn::nlp::defaultCharacterSets[1].values, ElementsAre("#"));
}

}  // namespace
