// What a session holds and the user's shortcuts (session_contents.hpp).
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using ::testing::ElementsAre;

// Loads a session with an empty user dictionary and this small base dictionary, then checks the
// functions that describe dictionaries and list, set and remove shortcuts. Changes go to
// dictionary 0, the user's, while the base, dictionary 1, must keep its contents. Results are
// confirmed through suggest, spell and the saved file as well as through the listing. The n-gram
// 1,2 refers to the words by position, counted from 1: "the way".
const std::string base = testing::dictionaryHeader +
                         "[words]\n"
                         "the\t100\n"
                         "way\t40\n"
                         "[ngrams]\n"
                         "1,2\t5\n"
                         "[shortcuts]\n"
                         "btw\tby the way\n";

class SessionContents : public ::testing::Test {
  protected:
    // Must stay the first member: basePath writes into the directory during construction, and the
    // directory has to outlive the session.
    testing::TempDir dir;
    std::string basePath = dir.write("base.zyndic", base);
    // Only a path: no file is written here, so the user dictionary starts without entries.
    std::string userPath = dir.path().string() + "/user.zyndic";
    LatinNlpSession session;

    void SetUp() override { session.loadConfigFromFile(dir.writeJson("config.json", testing::configJson(userPath, {basePath}))); }

    std::vector<std::string> suggestions(const std::string& word) {
        std::vector<std::unique_ptr<SuggestionCandidate>> results;
        // Only the low byte of the flags is set: at most 8 suggestions, an n-gram limit of 0, and
        // neither offensive nor hidden words allowed.
        session.suggest(word, {}, SuggestionRequestFlags(8), results);
        std::vector<std::string> out;
        for (const auto& r : results) out.push_back(r->text);
        return out;
    }

    // Puts shortcut, expansion and owner into one string, such as "btw=by the way@1", so one
    // comparison covers the fields and the order.
    static std::vector<std::string> texts(const std::vector<ShortcutEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.shortcut + "=" + e.expansion + "@" + std::to_string(e.dictionaryId));
        return out;
    }
};

TEST_F(SessionContents, DescribesEachDictionaryWithItsFileAndCounts) {
    // Training names dictionary 0 as its target, so the base counts below remain those of the
    // file.
    session.train(session.state.dictionaries[0].get(), {"hello", "world"}, 2);
    const auto dictionaries = describeDictionaries(session);
    ASSERT_EQ(dictionaries.size(), 2u);
    EXPECT_EQ(dictionaries[0].id, 0);
    EXPECT_EQ(dictionaries[0].path, userPath);
    EXPECT_EQ(dictionaries[0].words, 2);
    EXPECT_EQ(dictionaries[0].ngrams, 2);  // (start) hello, hello world
    EXPECT_EQ(dictionaries[0].shortcuts, 0);
    EXPECT_EQ(dictionaries[1].id, 1);
    EXPECT_EQ(dictionaries[1].path, basePath);
    EXPECT_EQ(dictionaries[1].words, 2);
    EXPECT_EQ(dictionaries[1].ngrams, 1);
    EXPECT_EQ(dictionaries[1].shortcuts, 1);
}

TEST_F(SessionContents, UserShortcutsAreAddedReplacedRemovedAndSaved) {
    EXPECT_THAT(texts(listShortcuts(session)), ElementsAre("btw=by the way@1"));
    setShortcut(session, "omw", "on my way");
    setShortcut(session, "omw", "on my way!");  // replaces
    setShortcut(session, "btw", "between");     // the user's own beside the base's
    // Trie order: the base dictionary made the node of btw first.
    EXPECT_THAT(texts(listShortcuts(session)), ElementsAre("btw=between@0", "omw=on my way!@0", "btw=by the way@1"));
    // Three calls leave two shortcuts, because the second "omw" overwrote the first.
    EXPECT_EQ(describeDictionaries(session)[0].shortcuts, 2);
    EXPECT_THAT(suggestions("omw"), ::testing::Contains("on my way!"));

    // Saved and read back.
    session.persistDictionary(0);
    {
        // A second session reads the same configuration, so the user's entries can reach it only
        // through the saved file.
        LatinNlpSession again;
        again.loadConfigFromFile(dir.path() / "config.json");
        EXPECT_THAT(texts(listShortcuts(again)), ElementsAre("btw=between@0", "omw=on my way!@0", "btw=by the way@1"));
    }

    // The result tells whether the user dictionary held the shortcut, hence false on the second
    // call.
    EXPECT_TRUE(removeShortcut(session, "omw"));
    EXPECT_FALSE(removeShortcut(session, "omw"));
    EXPECT_FALSE(removeShortcut(session, ""));
    EXPECT_FALSE(removeShortcut(session, "the"));  // a word, not a shortcut
    EXPECT_TRUE(removeShortcut(session, "btw"));   // the user's; the base's stays
    EXPECT_THAT(texts(listShortcuts(session)), ElementsAre("btw=by the way@1"));
    EXPECT_EQ(describeDictionaries(session)[0].shortcuts, 0);
    EXPECT_THAT(suggestions("omw"), ::testing::Not(::testing::Contains("on my way!")));
    // A removed shortcut leaves no record behind: spell no longer finds the typed text.
    EXPECT_EQ(session.spell("omw", {}, SuggestionRequestFlags(5)).suggestionAttributes, SpellingResult::looksLikeTypo);
    // The earlier save put "omw" into this file, so saving again has to replace the old contents.
    session.persistDictionary(0);
    EXPECT_EQ(testing::TempDir::read(userPath).find("omw"), std::string::npos);
}

TEST_F(SessionContents, BadShortcutsAreRefusedAndChangeNothing) {
    struct Case {
        std::string shortcut;
        std::string expansion;
    };
    // The last literal is split because a hex escape takes every hex digit after it: "\x1Eb" would
    // be read as one escape. 65 letters are one cluster over the word limit.
    const Case cases[] = {{"", "x"}, {"x", ""}, {"a\tb", "x"}, {"x", "a\nb"}, {"x", std::string("a\x1E" "b")},
                          {std::string(65, 'a'), "x"}};
    for (const Case& c : cases) {
        EXPECT_THROW(setShortcut(session, c.shortcut, c.expansion), std::invalid_argument) << c.shortcut;
    }
    EXPECT_THAT(texts(listShortcuts(session)), ElementsAre("btw=by the way@1"));

    // Without a loaded configuration there is no user dictionary: changes throw even for valid
    // arguments, while the listings are just empty.
    LatinNlpSession empty;
    EXPECT_THROW(setShortcut(empty, "omw", "on my way"), std::runtime_error);
    EXPECT_THROW(removeShortcut(empty, "omw"), std::runtime_error);
    EXPECT_TRUE(describeDictionaries(empty).empty());
    EXPECT_TRUE(listShortcuts(empty).empty());
}

}  // namespace
}  // namespace zyn::nlp
