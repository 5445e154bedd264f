// Forgetting words: user words removed with their n-grams, base words blocked by a hidden user
// record, the frequency tables after removals, saving and reloading, unforget, and the two
// spellings of the apostrophe.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using testing::TempDir;
using Outcome = LatinNlpSession::ForgetOutcome;

// N-gram lines name words by their line in "[words]"; -2 is ngramStartToken.
const std::string userFile = testing::dictionaryHeader +
                             "[words]\n"
                             "teh\t7\n"    // 1: a typo learnt by accident, only here
                             "the\t10\n"   // 2: also a base word
                             "cat\t5\n"    // 3
                             "zork\t4\n"   // 4: only here, with n-grams of its own
                             "is\t3\n"     // 5
                             "[ngrams]\n"
                             "2,3\t4\n"      // the cat
                             "2,4\t9\n"      // the zork: ends in zork
                             "4,5\t2\n"      // zork is: zork as context
                             "-2,4,5\t2\n"   // <start> zork is
                             "-2,2,3\t2\n";  // <start> the cat

const std::string baseFile = testing::dictionaryHeader +
                             "[words]\n"
                             "the\t50\n"    // 1
                             "cat\t20\n"    // 2
                             "dog\t15\n"    // 3: a base word the user blocks
                             "don't\t30\n"  // 4
                             "is\t25\n"     // 5
                             "[ngrams]\n"
                             "1,3\t10\n"    // the dog
                             "1,2\t8\n"     // the cat
                             "3,5\t6\n";    // dog is

SuggestionRequestFlags flags(int suggestionLimit, int ngramLimit, bool allowHidden = false) {
    return SuggestionRequestFlags(static_cast<uint32_t>(suggestionLimit | (ngramLimit << 8) | (allowHidden ? 1 << 17 : 0)));
}

std::set<std::string> suggested(LatinNlpSession& session, const std::string& word,
                                const std::vector<std::string>& previous, SuggestionRequestFlags requestFlags) {
    std::vector<std::unique_ptr<SuggestionCandidate>> results;
    session.suggest(word, previous, requestFlags, results);
    std::set<std::string> texts;
    for (const auto& candidate : results) texts.insert(candidate->text);
    return texts;
}

bool isValid(LatinNlpSession& session, const std::string& word) {
    return session.spell(word, {}, flags(5, 2)).suggestionAttributes == 1;
}

// The sums and counts a recalculation would find, computed from the records themselves, with
// the scores as they are (no pending reduction applied); types without entries left out.
struct Tables {
    std::map<EntryType, int64_t> sums;
    std::map<EntryType, int64_t> counts;
    bool operator==(const Tables&) const = default;
};

Tables tablesFromRecords(LatinDictionary& dictionary) {
    Tables tables;
    dictionary.forEachEntry([&](std::span<const UniString>, int level, TrieNode<>*, EntryProperties* record) {
        if (level == 1 && record->word) {
            tables.sums[EntryType::word()] += record->word->absoluteScore;
            tables.counts[EntryType::word()] += 1;
        }
        if (level == 1 && record->shortcut) {
            tables.sums[EntryType::shortcut()] += record->shortcut->absoluteScore;
            tables.counts[EntryType::shortcut()] += 1;
        }
        if (level >= 2 && record->ngram) {
            tables.sums[EntryType::ngram(level)] += record->ngram->absoluteScore;
            tables.counts[EntryType::ngram(level)] += 1;
        }
    });
    return tables;
}

Tables tablesOf(const LatinDictionary& dictionary) {
    Tables tables;
    for (const auto& [type, count] : dictionary.entryCounts) {
        if (count == 0) continue;
        tables.counts[type] = count;
        const auto sum = dictionary.scoreSums.find(type);
        tables.sums[type] = sum == dictionary.scoreSums.end() ? 0 : sum->second;
    }
    return tables;
}

class Forget : public ::testing::Test {
  protected:
    TempDir dir;
    std::string userPath = dir.write("user.zyndic", userFile);
    std::string basePath = dir.write("base.zyndic", baseFile);

    // A session on the two files; `keys` are set on top of the test configuration.
    std::unique_ptr<LatinNlpSession> open(const nlohmann::json& keys = {{"hideHiddenNextWords", true}}) {
        nlohmann::json config = testing::configJson(userPath, {basePath}, 5, 1);
        for (const auto& [key, value] : keys.items()) config[key] = value;
        auto session = std::make_unique<LatinNlpSession>();
        session->loadConfigFromFile(dir.writeJson("session.json", config));
        return session;
    }

    static LatinDictionary& user(LatinNlpSession& session) { return *session.state.dictionaries[0]; }

    static std::string userText(LatinNlpSession& session) {
        std::ostringstream text;
        user(session).serialize(text);
        return text.str();
    }
};

// The three kinds of word forgotten, saved, reloaded: none is suggested or predicted, the user
// file holds exactly the block, and the base file is byte for byte as it was.
TEST_F(Forget, UserWordBaseWordAndWordWithNgramsStayForgottenAfterReload) {
    auto session = open();
    ASSERT_TRUE(suggested(*session, "te", {}, flags(10, 1)).contains("teh"));
    ASSERT_TRUE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    ASSERT_TRUE(suggested(*session, "", {"the"}, flags(10, 2)).contains("zork"));
    ASSERT_TRUE(suggested(*session, "", {"the"}, flags(10, 2)).contains("dog"));
    ASSERT_TRUE(suggested(*session, "", {"zork"}, flags(10, 2)).contains("is"));

    EXPECT_EQ(session->forget("teh"), Outcome::removed);
    EXPECT_EQ(session->forget("dog"), Outcome::blocked);
    EXPECT_EQ(session->forget("zork"), Outcome::removed);

    const auto expectForgotten = [](LatinNlpSession& s, const char* when) {
        for (const auto& [typed, word] : {std::pair{"te", "teh"}, {"teh", "teh"}, {"do", "dog"}, {"zor", "zork"}}) {
            EXPECT_FALSE(suggested(s, typed, {}, flags(10, 1)).contains(word)) << when << ": " << typed;
        }
        const std::set<std::string> afterThe = suggested(s, "", {"the"}, flags(10, 2));
        EXPECT_EQ(afterThe, (std::set<std::string>{"cat"})) << when;  // no zork (user), no dog (base)
        EXPECT_TRUE(suggested(s, "", {"zork"}, flags(10, 2)).empty()) << when;
        EXPECT_TRUE(suggested(s, "", {"dog"}, flags(10, 2)).contains("is")) << when;  // the base's own n-gram
        EXPECT_EQ(suggested(s, "", {"the"}, flags(10, 3)), (std::set<std::string>{"cat"})) << when;
        EXPECT_FALSE(isValid(s, "teh")) << when;
        EXPECT_FALSE(isValid(s, "zork")) << when;
        EXPECT_TRUE(isValid(s, "dog")) << when;  // hidden, still a word
        const std::vector<std::string> corrections = s.spell("dgo", {}, flags(10, 2)).suggestions;
        EXPECT_EQ(std::find(corrections.begin(), corrections.end(), "dog"), corrections.end()) << when;
        EXPECT_TRUE(suggested(s, "do", {}, flags(10, 1, true)).contains("dog")) << when;
    };
    expectForgotten(*session, "in memory");

    // Not saved yet: a reload has the old state.
    auto unsaved = open();
    EXPECT_TRUE(suggested(*unsaved, "te", {}, flags(10, 1)).contains("teh"));
    EXPECT_TRUE(suggested(*unsaved, "", {"the"}, flags(10, 2)).contains("zork"));

    user(*session).persistToDisk();
    EXPECT_EQ(TempDir::read(basePath), baseFile);
    EXPECT_EQ(TempDir::read(userPath), testing::dictionaryHeader +
                                           "\n[words]\n"
                                           "the\t10\n"
                                           "cat\t5\n"
                                           "is\t3\n"
                                           "dog\t0\th\n"
                                           "\n[ngrams]\n"
                                           "1,2\t4\n"
                                           "-2,1,2\t2\n"
                                           "\n[shortcuts]\n");
    auto reloaded = open();
    expectForgotten(*reloaded, "reloaded");
    EXPECT_EQ(tablesOf(user(*reloaded)), tablesOf(user(*session)));
}

// The next-word search looks at hidden flags only with hideHiddenNextWords: without it, the
// base's own n-gram still predicts the blocked word; allowHidden lets it through either way.
TEST_F(Forget, BlockedWordsInNextWordPredictionsFollowTheConfiguration) {
    for (bool hide : {false, true}) {
        auto session = open({{"hideHiddenNextWords", hide}});
        EXPECT_EQ(session->forget("dog"), Outcome::blocked);
        EXPECT_EQ(suggested(*session, "", {"the"}, flags(10, 2)).contains("dog"), !hide) << hide;
        EXPECT_TRUE(suggested(*session, "", {"the"}, flags(10, 2, true)).contains("dog")) << hide;
        EXPECT_FALSE(suggested(*session, "do", {}, flags(10, 1)).contains("dog")) << hide;
    }
}

// Every removal takes exactly its scores and entries out of the tables: they match the records
// before and after training, and what a reload recalculates from the saved file.
TEST_F(Forget, FrequencyTablesFollowTheRemovedRecords) {
    auto session = open();
    LatinDictionary& dictionary = user(*session);
    ASSERT_EQ(tablesOf(dictionary), tablesFromRecords(dictionary));
    session->train(&dictionary, {"the", "zork", "is", "new"}, 3);
    session->train(&dictionary, {"new", "teh"}, 2);
    ASSERT_EQ(tablesOf(dictionary), tablesFromRecords(dictionary));
    const std::map<EntryType, int64_t> pending = dictionary.pendingReductions;

    for (const char* word : {"zork", "teh", "dog", "cat", "nothing"}) {
        session->forget(word);
        EXPECT_EQ(tablesOf(dictionary), tablesFromRecords(dictionary)) << word;
    }
    EXPECT_EQ(dictionary.pendingReductions, pending);  // no recalculation happened
    EXPECT_NE(userText(*session).find("dog\t0\th\n"), std::string::npos);  // written as score 0

    dictionary.persistToDisk();
    auto reloaded = open();
    LatinDictionary& again = user(*reloaded);
    EXPECT_EQ(tablesOf(again), tablesFromRecords(again));
    EXPECT_EQ(userText(*reloaded), userText(*session));
}

// N-grams through the word at any position go, also inside longer n-grams, and so do the inner
// records that only led to them; n-grams of other words stay.
TEST_F(Forget, NgramsThroughTheWordGoAtEveryPosition) {
    auto session = std::make_unique<LatinNlpSession>();
    session->loadDictionary(dir.write("mine.zyndic", testing::dictionaryHeader +
                                                         "[words]\nx\t1\ny\t1\nw\t1\nz\t1\n"
                                                         "[ngrams]\n"
                                                         "1,2,3\t5\n"    // x y w: (x, y) is an inner record only
                                                         "1,3,2,4\t5\n"  // x w y z
                                                         "3,4\t5\n"      // w z
                                                         "1,4\t2\n"      // x z
                                                         "2,4,1\t3\n"),  // y z x
                            0);
    EXPECT_EQ(session->forget("w"), Outcome::removed);
    const std::string text = userText(*session);
    EXPECT_NE(text.find("\n[words]\nx\t1\ny\t1\nz\t1\n\n[ngrams]\n1,3\t2\n2,3,1\t3\n\n"), std::string::npos) << text;
    TrieNode<>* root = session->state.root.get();
    EXPECT_EQ(algorithms::ngrams::findNgramOrNull(root, 0, std::vector<UniString>{{"x"}, {"y"}}), nullptr);
    EXPECT_EQ(root->findOrNull(UniString{"w"})->properties.size(), 0u);

    // A shortcut keeps its record: only the word goes.
    session->loadDictionary(dir.write("more.zyndic", testing::dictionaryHeader +
                                                         "[words]\nomw\t3\n[shortcuts]\nomw\ton my way\n"),
                            0);
    EXPECT_EQ(session->forget("omw"), Outcome::removed);
    EXPECT_EQ(userText(*session), testing::dictionaryHeader + "\n[words]\n\n[ngrams]\n\n[shortcuts]\nomw\ton my way\n");
    EXPECT_EQ(tablesOf(user(*session)), tablesFromRecords(user(*session)));
}

TEST_F(Forget, NothingToForget) {
    auto session = open();
    const std::string before = userText(*session);
    for (const std::string& word : std::vector<std::string>{"", "unknown", "te", "\x02", "\x1E"}) {
        EXPECT_EQ(session->forget(word), Outcome::nothingToForget) << word;
        EXPECT_FALSE(session->unforget(word)) << word;
    }
    EXPECT_EQ(userText(*session), before);
    EXPECT_FALSE(session->unforget("the"));  // not hidden

    LatinNlpSession empty;
    EXPECT_THROW(empty.forget("teh"), std::runtime_error);
    EXPECT_THROW(empty.unforget("teh"), std::runtime_error);
}

// A suggestion shown in title case or capitals names its entry: without an entry in the case
// given, the entries matching it in lower or upper case are forgotten; with one, only that one.
TEST_F(Forget, CaseFormsOfASuggestionNameItsEntry) {
    auto session = open();
    EXPECT_EQ(session->forget("TEH"), Outcome::removed);
    EXPECT_FALSE(isValid(*session, "teh"));
    EXPECT_EQ(session->forget("Dog"), Outcome::blocked);
    EXPECT_FALSE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    EXPECT_TRUE(session->unforget("DOG"));
    EXPECT_TRUE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));

    session->train(&user(*session), {"Cat"}, 1);
    EXPECT_EQ(session->forget("Cat"), Outcome::removed);
    EXPECT_FALSE(isValid(*session, "Cat"));
    EXPECT_TRUE(suggested(*session, "ca", {}, flags(10, 1)).contains("cat"));
}

// How forgotten words come back: a removed user word by training it again; a blocked base word
// only by unforget, and training it while blocked raises its score but keeps it hidden.
TEST_F(Forget, ForgottenWordsComeBack) {
    auto session = open();
    LatinDictionary& dictionary = user(*session);
    const std::string before = userText(*session);

    session->forget("dog");
    EXPECT_TRUE(session->unforget("dog"));
    EXPECT_FALSE(session->unforget("dog"));
    EXPECT_TRUE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    EXPECT_TRUE(suggested(*session, "", {"the"}, flags(10, 2)).contains("dog"));
    EXPECT_EQ(userText(*session), before);  // the block's record is gone again
    EXPECT_EQ(tablesOf(dictionary), tablesFromRecords(dictionary));

    session->forget("dog");
    session->train(&dictionary, {"dog"}, 1);
    EXPECT_FALSE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    EXPECT_TRUE(session->unforget("dog"));
    EXPECT_TRUE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    EXPECT_NE(userText(*session).find("dog\t5\n"), std::string::npos);  // what training gave it stays

    session->forget("teh");
    EXPECT_FALSE(session->unforget("teh"));  // nothing left to lift
    session->train(&dictionary, {"teh"}, 1);
    EXPECT_TRUE(isValid(*session, "teh"));
    EXPECT_TRUE(suggested(*session, "te", {}, flags(10, 1)).contains("teh"));
}

// forget and unforget change the session under its lock, like train: requests on other
// threads see a word either blocked or not, never a half-removed record.
TEST_F(Forget, ForgettingWhileOtherThreadsSuggest) {
    auto session = open();
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done.load()) {
                suggested(*session, "do", {"the"}, flags(10, 2));
                suggested(*session, "", {"zork"}, flags(10, 2));
                (void)isValid(*session, "teh");
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        session->forget("dog");
        session->train(&user(*session), {"the", "zork", "is"}, 3);
        session->forget("zork");
        session->unforget("dog");
    }
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(suggested(*session, "do", {}, flags(10, 1)).contains("dog"));
    EXPECT_FALSE(isValid(*session, "zork"));
    EXPECT_EQ(tablesOf(user(*session)), tablesFromRecords(user(*session)));
}

// With normalizeApostrophes, both apostrophes find, train and forget the entry stored with the
// straight one; without it, the requests read the typographic one as its own letter. forget
// and unforget treat both as one either way.
TEST_F(Forget, ApostrophesAreOneLetterWhenConfigured) {
    const std::string curly = "don\xE2\x80\x99t";
    const std::string curlyNew = "it\xE2\x80\x99s";
    {
        auto session = open({{"normalizeApostrophes", true}});
        EXPECT_TRUE(isValid(*session, curly));
        EXPECT_TRUE(suggested(*session, "don\xE2\x80\x99", {}, flags(10, 1)).contains("don't"));
        session->train(&user(*session), {curlyNew, "is"}, 2);
        EXPECT_TRUE(isValid(*session, "it's"));
        EXPECT_EQ(session->state.root->findOrNull(UniString{"i", "t", "\xE2\x80\x99", "s"}), nullptr);
        EXPECT_TRUE(suggested(*session, "", {curlyNew}, flags(10, 2)).contains("is"));
        EXPECT_EQ(session->forget(curly), Outcome::blocked);
        EXPECT_FALSE(suggested(*session, "don", {}, flags(10, 1)).contains("don't"));
        EXPECT_TRUE(session->unforget(curly));
        EXPECT_EQ(session->forget(curlyNew), Outcome::removed);
        EXPECT_FALSE(isValid(*session, "it's"));
    }
    {
        auto session = open();
        EXPECT_FALSE(isValid(*session, curly));
        session->train(&user(*session), {curlyNew}, 1);
        EXPECT_TRUE(isValid(*session, curlyNew));
        EXPECT_FALSE(isValid(*session, "it's"));
        // Both spellings at once: the curly user word goes, the straight base word is blocked.
        session->train(&user(*session), {curly}, 1);
        EXPECT_EQ(session->forget("don't"), Outcome::blocked);
        EXPECT_FALSE(isValid(*session, curly));
        EXPECT_EQ(session->forget("it's"), Outcome::removed);
        EXPECT_FALSE(isValid(*session, curlyNew));
    }
    EXPECT_EQ(LatinNlpSession::normalizeApostrophes("\xE2\x80\x99" "a" "\xE2\x80\x99\xE2\x80\x99" "b'"), "'a''b'");
}

// The two optional keys: off when absent, read when present, written only when on.
TEST(ForgetConfiguration, OptionalKeys) {
    const nlohmann::json base = testing::configJson("user", {});
    LatinNlpSessionConfig config;
    config.normalizeApostrophes = true;
    config.hideHiddenNextWords = true;
    from_json(base, config);
    EXPECT_FALSE(config.normalizeApostrophes);
    EXPECT_FALSE(config.hideHiddenNextWords);
    EXPECT_FALSE(nlohmann::json(config).contains("normalizeApostrophes"));
    EXPECT_FALSE(nlohmann::json(config).contains("hideHiddenNextWords"));

    for (const char* key : {"normalizeApostrophes", "hideHiddenNextWords"}) {
        nlohmann::json document = base;
        document[key] = true;
        from_json(document, config);
        EXPECT_TRUE(nlohmann::json(config).at(key).get<bool>()) << key;
        document[key] = "yes";
        EXPECT_THROW(from_json(document, config), nlohmann::json::type_error) << key;
    }
}

}  // namespace
}  // namespace zyn::nlp
