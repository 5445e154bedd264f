// A session as the host uses it: configured from a JSON file with a user dictionary and two
// base dictionaries on disk; spell checks, suggestions in context, training, saving the user
// dictionary and a fresh session that finds what was trained.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;

// The n-gram lines name words by their line number in "[words]"; -2 is ngramStartToken.
const std::string userFile = testing::dictionaryHeader +
                             "[words]\n"
                             "the\t10\n"     // 1
                             "cat\t5\n"      // 2
                             "dog\t4\n"      // 3
                             "mat\t3\n"      // 4
                             "hello\t2\n"    // 5
                             "[ngrams]\n"
                             "1,2\t3\n"          // the cat
                             "-2,1,3\t2\n"       // <start> the dog
                             "-2,-2,1,4\t2\n";   // <start> <start> the mat

// The numbering restarts in this file, so "1,2" is again "the cat", which the user file holds too.
// The "h" column marks "secret" as hidden, "Paris" exists with its capital only, and "brb" is a
// shortcut without an entry under "[words]".
const std::string baseFile1 = testing::dictionaryHeader +
                              "[words]\n"
                              "the\t50\n"
                              "cat\t20\n"
                              "world\t30\n"
                              "Paris\t10\n"
                              "secret\t5\th\n"
                              "helicopter\t3\n"
                              "love\t8\n"
                              "[ngrams]\n"
                              "1,2\t5\n"
                              "[shortcuts]\n"
                              "brb\tbe right back\n";

// "zebra" is in neither of the other two files, so finding it proves that the last slot was loaded
// and consulted.
const std::string baseFile2 = testing::dictionaryHeader + "[words]\nzebra\t1\n";

// Packs the request into one integer: the suggestion limit from bit 0, the n-gram limit from bit
// 8, the casing mode from bit 12. flags(2, 2, 12) is 2 + 512 + 49152 = 49666. The suggestion limit
// must stay below 256 and the n-gram limit below 16, or their bits run into the next field.
SuggestionRequestFlags flags(int suggestionLimit, int ngramLimit, int casingMode = 0) {
    return SuggestionRequestFlags(suggestionLimit | (ngramLimit << 8) | (casingMode << 12));
}

// Keeps the order and any duplicates, so comparing with a whole vector checks ranking and
// repetition as well as content.
std::vector<std::string> texts(const std::vector<std::unique_ptr<SuggestionCandidate>>& results) {
    std::vector<std::string> out;
    for (const auto& candidate : results) out.push_back(candidate->text);
    return out;
}

// The best suggestion's text, empty when there is none.
std::string best(const std::vector<std::unique_ptr<SuggestionCandidate>>& results) {
    // Taking the front relies on the results being sorted by falling confidence, which
    // CompletionsCorrectionsAndShortcuts checks.
    return results.empty() ? std::string() : results.front()->text;
}

// For checks where rank does not matter; a word returned twice would go unnoticed here, unlike
// with texts().
std::set<std::string> textSet(const std::vector<std::unique_ptr<SuggestionCandidate>>& results) {
    const std::vector<std::string> list = texts(results);
    return {list.begin(), list.end()};
}

// The members are initialised in the order declared, and that order matters: the directory must
// exist before the user file is written, and the configuration needs the paths of all three
// dictionaries. GoogleTest builds a new fixture for each test, so training or saving in one test
// does not reach another.
class EndToEnd : public ::testing::Test {
  protected:
    TempDir dir;
    std::string userPath = dir.write("user.txt", userFile);
    std::string configPath = dir.writeJson(
        "session.json",
        testing::configJson(userPath, {dir.write("base1.txt", baseFile1), dir.write("base2.txt", baseFile2)}, 5, 1));
    LatinNlpSession session;

    void SetUp() override { session.loadConfigFromFile(configPath); }

    // Takes the session as a parameter so that the reload test can put the same questions to a
    // second session.
    std::vector<std::unique_ptr<SuggestionCandidate>> suggest(LatinNlpSession& s, const std::string& word,
                                                              const std::vector<std::string>& previous,
                                                              SuggestionRequestFlags requestFlags) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        s.suggest(word, previous, requestFlags, results);
        return results;
    }
};

TEST_F(EndToEnd, SlotsFollowTheConfiguration) {
    // One user dictionary plus two base dictionaries. The user dictionary must be in slot 0, where
    // the training test picks it up.
    ASSERT_EQ(session.state.dictionaries.size(), 3u);
    EXPECT_EQ(session.state.dictionaries[0]->filePath, userPath);
    EXPECT_NE(session.breakIteratorCache.wordIterator, nullptr);
}

TEST_F(EndToEnd, SpellCheck) {
    struct Case {
        const char* name;
        std::string word;
        // 1 when an entry or shortcut matches exactly, case included; 2 when the word is not found
        // in that form; 0 when the input is empty or holds a control character and so is not
        // judged as a word.
        int attributes;
    };
    const std::vector<Case> cases = {
        {"user dictionary word", "dog", 1},
        {"base dictionary word", "world", 1},
        {"hidden but valid", "secret", 1},
        {"slot 2, which prediction never consults", "zebra", 1},
        {"shortcut text", "brb", 1},
        {"wrong case", "paris", 2},
        {"wrong case the other way", "World", 2},
        {"prefix only", "hel", 2},
        {"unknown", "qqqqxz", 2},
        {"empty", "", 0},
        // Control characters are no words, though the start token's node holds a record of
        // every dictionary with trained n-grams.
        {"the start token", "\x02", 0},
        {"the n-gram separator", "\x1E", 0},
        {"a word with a tab", "dog\t", 0},
    };
    for (const Case& c : cases) {
        const SpellingResult result = session.spell(c.word, {}, flags(5, 2));
        EXPECT_EQ(result.suggestionAttributes, c.attributes) << c.name;
        // The check goes one way only: a result of 2 may also come without suggestions, as
        // "qqqqxz" shows below.
        if (c.attributes != 2) {
            EXPECT_TRUE(result.suggestions.empty()) << c.name;
        }
    }
    // A word rejected for its case alone gets the stored form as a correction, here with a
    // previous word that is in none of the dictionaries.
    const auto paris = session.spell("paris", {"in"}, flags(5, 2)).suggestions;
    EXPECT_NE(std::find(paris.begin(), paris.end(), "Paris"), paris.end());
    EXPECT_TRUE(session.spell("qqqqxz", {}, flags(5, 2)).suggestions.empty());

    // Casing mode 12 applies to corrections too: "wrld" is matched to the stored "world" and
    // handed out as "WORLD", within the limit of 2.
    const SpellingResult typo = session.spell("wrld", {"hello"}, flags(2, 2, 12));
    EXPECT_EQ(typo.suggestionAttributes, 2);
    ASSERT_FALSE(typo.suggestions.empty());
    EXPECT_LE(typo.suggestions.size(), 2u);
    EXPECT_EQ(typo.suggestions[0], "WORLD");
    for (const std::string& suggestion : session.spell("ca", {}, flags(20, 1, 13)).suggestions) {
        // The comparison needs a copy because str::uppercase changes its argument in place.
        std::string upper = suggestion;
        str::uppercase(upper);
        EXPECT_EQ(suggestion, upper);
    }
    // Corrections only: the typed word itself is never offered.
    const auto hel = session.spell("hel", {}, flags(20, 1)).suggestions;
    EXPECT_EQ(std::find(hel.begin(), hel.end(), "hel"), hel.end());
}

// The empty typed word after "the": each n-gram level adds the continuations of its context,
// and the context is padded with ngramStartToken before the first previous word.
TEST_F(EndToEnd, NextWordsByNgramLimit) {
    // Indexed by ngramLimit. Limits 0 and 1 leave no room for a previous word, so nothing is
    // predicted; 2 finds "the cat", 3 adds "<start> the dog", and 4 adds "<start> <start> the
    // mat".
    const std::vector<std::set<std::string>> expected = {
        {}, {}, {"cat"}, {"cat", "dog"}, {"cat", "dog", "mat"}};
    for (int limit = 0; limit <= 4; ++limit) {
        EXPECT_EQ(textSet(suggest(session, "", {"the"}, flags(10, limit))), expected[limit]) << "ngramLimit " << limit;
    }
    // Only the last ngramLimit - 1 previous words count: with six of them there is no padding.
    EXPECT_EQ(textSet(suggest(session, "", {"a", "b", "c", "d", "e", "the"}, flags(10, 4))),
              (std::set<std::string>{"cat"}));
    // With "d" before "the", the longer contexts are (d, the) and (<start>, d, the). Neither is
    // stored, so "dog" and "mat" drop out and just the two-word match remains.
    EXPECT_EQ(textSet(suggest(session, "", {"d", "the"}, flags(10, 4))), (std::set<std::string>{"cat"}));
}

TEST_F(EndToEnd, CompletionsCorrectionsAndShortcuts) {
    // No previous words and an n-gram limit of 0, so the results rest on the typed letters alone.
    auto results = suggest(session, "ca", {}, flags(5, 0));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0]->text, "cat");
    EXPECT_TRUE(results[0]->secondaryText.empty());
    EXPECT_FALSE(results[0]->isEligibleForAutoCommit);
    EXPECT_TRUE(results[0]->isEligibleForUserRemoval);
    // Equal confidences are allowed; what must hold is that no candidate ranks below a weaker one.
    for (std::size_t i = 1; i < results.size(); ++i) EXPECT_GE(results[i - 1]->confidence, results[i]->confidence);

    EXPECT_EQ(texts(suggest(session, "ca", {}, flags(1, 0, 12))), std::vector<std::string>{"CAT"});
    EXPECT_EQ(texts(suggest(session, "ca", {}, flags(1, 0, 1))), std::vector<std::string>{"Cat"});
    // A suggestion limit of 0 means no suggestions, not an unlimited number.
    EXPECT_TRUE(suggest(session, "ca", {}, flags(0, 0)).empty());

    // The typed shortcut yields its expansion as the suggested text.
    const auto brb = texts(suggest(session, "brb", {}, flags(5, 1)));
    EXPECT_NE(std::find(brb.begin(), brb.end(), "be right back"), brb.end());

    // Hidden words are offered only when the request allows them.
    const auto hidden = texts(suggest(session, "secre", {}, flags(5, 1)));
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), "secret"), hidden.end());
    // Bit 17 allows hidden words. flags() has no parameter for it, so the value is put together
    // here: 5 + 256 + 131072 = 131333.
    const auto allowed = texts(suggest(session, "secre", {}, SuggestionRequestFlags(5 | (1 << 8) | (1 << 17))));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), "secret"), allowed.end());
}

TEST_F(EndToEnd, ResultsOfAnEarlierCallAreDiscarded) {
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    // The caller's vector starts with a leftover, and the next request finds nothing: the list
    // must be emptied even when there is nothing to put in it.
    results.push_back(std::make_unique<SuggestionCandidate>("stale", "", 9.0, true, false));
    session.suggest("qqqqxz", {}, flags(5, 2), results);
    EXPECT_TRUE(results.empty());
    session.suggest("ca", {}, flags(5, 2), results);
    session.suggest("", {"the"}, flags(5, 2), results);
    // An exact vector, so it also shows that "cat" is offered once although both the user file and
    // the first base file hold it after "the".
    EXPECT_EQ(texts(results), std::vector<std::string>{"cat"});
}

TEST_F(EndToEnd, TrainedSuggestionsSurviveSavingAndReloading) {
    // A borrowed pointer: the session keeps ownership, so it must not be used once the session is
    // gone.
    LatinDictionary* user = session.state.dictionaries[0].get();
    // These three checks fix the state before training. "love" is a base word with no n-grams and
    // "pizza" is unknown, so the later hits can come from nothing but the train call.
    EXPECT_TRUE(suggest(session, "", {"love"}, flags(10, 2)).empty());
    EXPECT_FALSE(textSet(suggest(session, "", {}, flags(10, 2))).contains("we"));
    EXPECT_EQ(session.spell("pizza", {}, flags(5, 2)).suggestionAttributes, 2);

    session.train(user, {"we", "love", "pizza"}, 3);

    EXPECT_EQ(texts(suggest(session, "", {"love"}, flags(10, 2))), std::vector<std::string>{"pizza"});
    // With no previous words the context is the sentence start, so "we" shows that training also
    // recorded which word opened the sentence.
    EXPECT_TRUE(textSet(suggest(session, "", {}, flags(10, 2))).contains("we"));
    EXPECT_EQ(texts(suggest(session, "", {"we", "love"}, flags(10, 3))), std::vector<std::string>{"pizza"});
    // Typed letters and context together: "piz" after "love" must put the trained word first.
    EXPECT_EQ(best(suggest(session, "piz", {"love"}, flags(10, 2))), "pizza");
    EXPECT_EQ(session.spell("pizza", {}, flags(5, 2)).suggestionAttributes, 1);

    // Training changes the dictionary in memory; without this call the fresh session below would
    // read the old user file.
    user->persistToDisk();
    const std::string saved = TempDir::read(userPath);
    // 5 + 1 gained, 1 owed for each of the three words trained.
    EXPECT_NE(saved.find("pizza\t3\n"), std::string::npos) << saved;

    // Built from the same configuration file, so what it knows of the training can have come only
    // through the saved user dictionary. The checks repeat those made on the first session.
    LatinNlpSession fresh;
    fresh.loadConfigFromFile(configPath);
    ASSERT_EQ(fresh.state.dictionaries.size(), 3u);
    EXPECT_EQ(fresh.spell("pizza", {}, flags(5, 2)).suggestionAttributes, 1);
    EXPECT_EQ(texts(suggest(fresh, "", {"love"}, flags(10, 2))), std::vector<std::string>{"pizza"});
    EXPECT_TRUE(textSet(suggest(fresh, "", {}, flags(10, 2))).contains("we"));
    EXPECT_EQ(texts(suggest(fresh, "", {"we", "love"}, flags(10, 3))), std::vector<std::string>{"pizza"});
    EXPECT_EQ(best(suggest(fresh, "piz", {"love"}, flags(10, 2))), "pizza");
    // What the file held before training is still there.
    EXPECT_EQ(textSet(suggest(fresh, "", {"the"}, flags(10, 4))), (std::set<std::string>{"cat", "dog", "mat"}));
}

}  // namespace
}  // namespace zyn::nlp
