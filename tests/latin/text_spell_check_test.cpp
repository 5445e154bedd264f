// The running-text spell check (text_spell_check.hpp): which forms of held words are valid,
// what is not checked at all, the casing of corrections, the recommended bit, and the words and
// offsets of a whole text.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"
#include "nlp/latin/text_spell_check.hpp"

namespace zyn::nlp {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

const std::string words = testing::dictionaryHeader +
                          "[words]\n"
                          "the\t100\n"
                          "cat\t40\n"
                          "cats\t10\n"
                          "dog\t30\n"
                          "sat\t20\n"
                          "hello\t30\n"
                          "world\t30\n"
                          "well\t20\n"
                          "known\t20\n"
                          "London\t20\n"
                          "iPhone\t10\n"
                          "\xC3\xA9" "cole\t10\n"  // école
                          "Smith\t10\n"
                          "players\t10\n"
                          "yesterday\t10\n"
                          "a\t50\n";

constexpr int exactLimit5 = 5;

class TextSpellCheck : public ::testing::Test {
  protected:
    testing::TempDir dir;
    std::string basePath = dir.write("base.zyndic", words);
    std::string userPath = dir.path().string() + "/user.zyndic";
    LatinNlpSession session;

    void SetUp() override { session.loadConfigFromFile(dir.writeJson("config.json", testing::configJson(userPath, {basePath}))); }

    // Loads the session again with the bundled configuration's ranking weights.
    void loadWithBundledRanking(bool enabled) {
        std::ifstream bundled(std::string(ZYN_TEST_SOURCE_DIR) + "/data/en/config.json");
        nlohmann::json ranking = nlohmann::json::parse(bundled).at("predictionWeights").at("ranking");
        ranking["enabled"] = enabled;
        nlohmann::json config = testing::configJson(userPath, {basePath});
        config["predictionWeights"]["ranking"] = ranking;
        session.loadConfigFromFile(dir.writeJson("ranked.json", config));
    }

    int attributes(const std::string& word, WordPosition position = WordPosition::unknown,
                   TextSpellCheckOptions options = {}) {
        return spellTextWord(session, word, {}, position, SuggestionRequestFlags(exactLimit5), options).suggestionAttributes;
    }
};

constexpr int valid = SpellingResult::inTheDictionary;
constexpr int typo = SpellingResult::looksLikeTypo;
constexpr int notChecked = 0;

TEST_F(TextSpellCheck, CaseFormsOfHeldWordsAreValidWhereTextWritesThem) {
    using P = WordPosition;
    struct Case {
        const char* word;
        P position;
        int expected;
    };
    const Case cases[] = {
        {"the", P::inSentence, valid},
        // An initial capital is the sentence's: valid at a start or where the position is not
        // known, a typo within a sentence.
        {"The", P::sentenceStart, valid},
        {"The", P::unknown, valid},
        {"The", P::inSentence, typo},
        {"Yesterday", P::sentenceStart, valid},
        {"\xC3\x89" "cole", P::sentenceStart, valid},  // École
        {"\xC3\x89" "cole", P::inSentence, typo},
        {"IPhone", P::sentenceStart, valid},  // iPhone with its first letter raised
        {"Iphone", P::sentenceStart, typo},
        // All capitals: valid anywhere, for ASCII words (acronyms) and others alike.
        {"THE", P::inSentence, valid},
        {"\xC3\x89" "COLE", P::inSentence, valid},  // ÉCOLE
        {"\xC3\x89" "COLE's", P::inSentence, valid},
        {"\xC3\x89" "COLE'S", P::inSentence, valid},
        {"IPHONE", P::inSentence, valid},
        {"LONDON", P::inSentence, valid},
        // A name keeps its capital; lower case is a typo.
        {"London", P::inSentence, valid},
        {"london", P::sentenceStart, typo},
        {"iphone", P::sentenceStart, typo},
        // Possessives and compounds as spellInText accepts them, in every case form.
        {"Smith's", P::inSentence, valid},
        {"players'", P::inSentence, valid},
        {"Well-known", P::sentenceStart, valid},
        {"Well-known", P::inSentence, typo},
        {"WELL-KNOWN", P::inSentence, valid},
        {"cat-dgo", P::inSentence, typo},
        {"hELLO", P::sentenceStart, typo},
        // Not words to check: attributes 0.
        {"", P::unknown, notChecked},
        {"42", P::unknown, notChecked},
        {"3-day", P::unknown, notChecked},
        {"2nd", P::unknown, notChecked},
        {"10:30", P::unknown, notChecked},
        {"\xF0\x9F\x91\x8D", P::unknown, notChecked},  // 👍
        {"\xE2\x82\xAC", P::unknown, notChecked},      // €
        {"...", P::unknown, notChecked},
        {"\x02", P::unknown, notChecked},
        {"\t", P::unknown, notChecked},
        {"https://example.com/a,b", P::unknown, notChecked},
        {"(www.example.org),", P::unknown, notChecked},
        {"mailto:someone", P::unknown, notChecked},
        {"john@example.com;", P::unknown, notChecked},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attributes(c.word, c.position) & (valid | typo), c.expected)
            << c.word << " at position " << static_cast<int>(c.position);
    }
}

TEST_F(TextSpellCheck, OptionsTurnCaseFormsOffOrAllowAnInitialCapitalAnywhere) {
    TextSpellCheckOptions exact;
    exact.exactCase = true;
    EXPECT_EQ(attributes("The", WordPosition::sentenceStart, exact), typo);
    EXPECT_EQ(attributes("\xC3\x89" "COLE", WordPosition::inSentence, exact), typo);
    EXPECT_EQ(attributes("THE", WordPosition::inSentence, exact), valid);  // still an acronym
    EXPECT_EQ(attributes("Smith's", WordPosition::inSentence, exact), valid);

    TextSpellCheckOptions anywhere;
    anywhere.initialCapitalAnywhere = true;
    EXPECT_EQ(attributes("The", WordPosition::inSentence, anywhere), valid);
    EXPECT_EQ(attributes("Well-known", WordPosition::inSentence, anywhere), valid);
}

TEST_F(TextSpellCheck, WordsWithoutCapitalsAnswerAsSpellInText) {
    const auto flags = SuggestionRequestFlags(exactLimit5);
    for (const char* word : {"cat", "cta", "cat's", "cats'", "dog-cat", "cat-dgo", "yesterdy", "wrold", "a", "qzx",
                             "players\xE2\x80\x99", "smith's", "london"}) {
        const SpellingResult expected = spellInText(session, word, {}, flags);
        const SpellingResult actual = spellTextWord(session, word, {}, WordPosition::inSentence, flags);
        EXPECT_EQ(actual.suggestionAttributes & (valid | typo), expected.suggestionAttributes) << word;
        EXPECT_EQ(actual.suggestions, expected.suggestions) << word;
    }
}

TEST_F(TextSpellCheck, CorrectionsKeepTheTypedCasing) {
    const auto flags = SuggestionRequestFlags(exactLimit5);
    const auto suggestions = [&](const std::string& word, WordPosition position, SuggestionRequestFlags f) {
        return spellTextWord(session, word, {}, position, f).suggestions;
    };
    // Searched in the dictionary's form, given back with the typed capital.
    EXPECT_EQ(suggestions("Teh", WordPosition::sentenceStart, flags).front(), "The");
    EXPECT_EQ(suggestions("teh", WordPosition::sentenceStart, flags).front(), "the");
    EXPECT_THAT(suggestions("\xC3\x89" "COLLE", WordPosition::inSentence, flags), Contains("\xC3\x89" "COLE"));
    EXPECT_THAT(suggestions("Wrold", WordPosition::sentenceStart, flags), Contains("World"));
    // Within a sentence an initial capital is not the sentence's: the word is searched as
    // typed, and its lower-case form is the correction.
    EXPECT_THAT(suggestions("Cat", WordPosition::inSentence, flags), Contains("cat"));
    // A casing the request asks for wins.
    const auto upper = SuggestionRequestFlags(exactLimit5 | (12 << 12));
    EXPECT_EQ(suggestions("Teh", WordPosition::sentenceStart, upper).front(), "THE");
    // Forms that recase to the same text come once.
    for (const char* word : {"Teh", "Cta", "Wrold", "Londn"}) {
        std::vector<std::string> s = suggestions(word, WordPosition::sentenceStart, SuggestionRequestFlags(20));
        std::sort(s.begin(), s.end());
        EXPECT_EQ(std::adjacent_find(s.begin(), s.end()), s.end()) << word;
    }
}

TEST_F(TextSpellCheck, RecommendedWhenTheFirstCorrectionWouldBeCommittedAutomatically) {
    const auto flags = SuggestionRequestFlags(exactLimit5);
    // Without the ranking no correction is eligible for auto-commit: never recommended.
    for (const char* word : {"teh", "wrold", "yesterdy", "qzx"}) {
        EXPECT_EQ(attributes(word) & SpellingResult::hasRecommendedSuggestions, 0) << word;
    }
    loadWithBundledRanking(true);
    // One clear correction: recommended; a typo with no near word: not.
    const SpellingResult clear = spellTextWord(session, "yesterdy", {}, WordPosition::inSentence, flags);
    EXPECT_EQ(clear.suggestionAttributes, typo | SpellingResult::hasRecommendedSuggestions);
    EXPECT_EQ(clear.suggestions.front(), "yesterday");
    const SpellingResult capital = spellTextWord(session, "Yesterdy", {}, WordPosition::sentenceStart, flags);
    EXPECT_EQ(capital.suggestionAttributes, typo | SpellingResult::hasRecommendedSuggestions);
    EXPECT_EQ(capital.suggestions.front(), "Yesterday");
    EXPECT_EQ(attributes("qzxvb"), typo);
    EXPECT_EQ(attributes("yesterday"), valid);
    // The bit follows the ranking's own auto-commit rule: the posterior of the first correction
    // against autoCommitPosterior.
    session.config.predictionWeights.ranking->autoCommitPosterior = 1.01;
    EXPECT_EQ(attributes("yesterdy", WordPosition::inSentence), typo);
}

TEST_F(TextSpellCheck, TextGivesEachWordWithItsOffsetsSentencePositionAndContext) {
    // "😀" is two UTF-16 units and four bytes; "é" one unit and two bytes.
    const std::string text =
        "\xF0\x9F\x98\x80 Teh cat's well-known, 42 dogs at https://example.com/x. The Cat sat \xC3\xA9" "cole!\n"
        "Yesterday (john@example.com) 3-day WELL";
    const auto flags = SuggestionRequestFlags(exactLimit5 | (3 << 8));
    const std::vector<TextWordSpelling> found = spellText(session, text, flags);
    struct Expected {
        const char* word;
        std::size_t utf16Offset;
        bool sentenceStart;
        int attributes;
    };
    const Expected expected[] = {
        {"Teh", 3, true, typo},           {"cat's", 7, false, valid},  {"well-known", 13, false, valid},
        {"dogs", 28, false, typo},        {"at", 33, false, typo},     {"The", 59, true, valid},
        {"Cat", 63, false, typo},         {"sat", 67, false, valid},   {"\xC3\xA9" "cole", 71, false, valid},
        {"Yesterday", 78, true, valid},   {"day", 109, false, typo},   {"WELL", 113, false, valid},
    };
    ASSERT_EQ(found.size(), std::size(expected));
    std::vector<std::string> sentence;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const TextWordSpelling& w = found[i];
        EXPECT_EQ(w.word, expected[i].word);
        EXPECT_EQ(w.utf16Offset, expected[i].utf16Offset) << w.word;
        EXPECT_EQ(w.sentenceStart, expected[i].sentenceStart) << w.word;
        EXPECT_EQ(w.result.suggestionAttributes & (valid | typo), expected[i].attributes) << w.word;
        // The byte offsets point at the word itself; UTF-16 lengths count its units.
        EXPECT_EQ(text.substr(w.offset, w.length), w.word);
        EXPECT_EQ(w.utf16Length, icu::UnicodeString::fromUTF8(w.word).length()) << w.word;
        EXPECT_EQ(icu::UnicodeString::fromUTF8(text).tempSubString(static_cast<int32_t>(w.utf16Offset),
                                                                    static_cast<int32_t>(w.utf16Length)),
                  icu::UnicodeString::fromUTF8(w.word));
        // Each word is answered as spellTextWord answers it with the words before it in its
        // sentence as context.
        if (w.sentenceStart) sentence.clear();
        const SpellingResult alone = spellTextWord(
            session, w.word, sentence, w.sentenceStart ? WordPosition::sentenceStart : WordPosition::inSentence, flags);
        EXPECT_EQ(w.result.suggestionAttributes, alone.suggestionAttributes) << w.word;
        EXPECT_EQ(w.result.suggestions, alone.suggestions) << w.word;
        sentence.push_back(w.word);
    }
    EXPECT_EQ(found[0].result.suggestions.front(), "The");
}

TEST_F(TextSpellCheck, TextEdgeCases) {
    const auto flags = SuggestionRequestFlags(exactLimit5);
    EXPECT_TRUE(spellText(session, "", flags).empty());
    EXPECT_TRUE(spellText(session, " \n\t 42 \xF0\x9F\x91\x8D ... https://x.org", flags).empty());
    // An ill-formed byte counts as one U+FFFD: one UTF-16 unit for its one byte.
    const auto found = spellText(session, "\xFF teh \xC3", flags);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].word, "teh");
    EXPECT_EQ(found[0].offset, 2u);
    EXPECT_EQ(found[0].utf16Offset, 2u);
    // A pasted token of 100,000 letters is one word, checked exactly and without corrections.
    const auto pasted = spellText(session, "the " + std::string(100000, 'a') + " cat", flags);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[1].length, 100000u);
    EXPECT_EQ(pasted[1].result.suggestionAttributes, typo);
    EXPECT_TRUE(pasted[1].result.suggestions.empty());
    EXPECT_EQ(pasted[2].result.suggestionAttributes, valid);
}

}  // namespace
}  // namespace zyn::nlp
