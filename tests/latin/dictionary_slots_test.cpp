// Loading a session: the configuration file, dictionary slots, replacing a dictionary in its
// slot, loads that fail, and the limit of 128 slots.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_files.hpp"
#include "zynkey/zynkey.hpp"

namespace zyn::nlp {
namespace {

using nlohmann::json;
using testing::TempDir;

// The record of dictionary `id` on the node of `word`, or null.
const EntryProperties* recordOf(const LatinNlpSession& session, const std::string& word, signed char id) {
    UniString clusters;
    str::toUniString(word, clusters, "");
    const TrieNode<>* node = session.state.root->findOrNull(clusters);
    if (node == nullptr) return nullptr;
    const auto it = node->properties.find(id);
    return it == node->properties.end() ? nullptr : &it->second;
}

bool heldByAnyone(const LatinNlpSession& session, const std::string& word) {
    UniString clusters;
    str::toUniString(word, clusters, "");
    const TrieNode<>* node = session.state.root->findOrNull(clusters);
    return node != nullptr && !node->properties.empty();
}

class DictionarySlots : public ::testing::Test {
  protected:
    TempDir dir;

    std::string dictionary(const std::string& name, const std::string& words) {
        return dir.write(name, testing::dictionaryHeader + "[words]\n" + words);
    }
    std::string config(const std::string& name, const std::string& user, const std::vector<std::string>& bases) {
        return dir.writeJson(name, testing::configJson(user, bases));
    }
};

TEST_F(DictionarySlots, UnreadableConfigFileNamesThePath) {
    LatinNlpSession session;
    const std::string missing = (dir.path() / "no-such-config.json").string();
    try {
        session.loadConfigFromFile(missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("Cannot open config file at '" + missing + "'!").c_str());
    }
    EXPECT_TRUE(session.state.dictionaries.empty());
    EXPECT_TRUE(session.config.userDictionary.empty());
    if (::geteuid() != 0) {  // permissions do not stop the superuser
        const std::string locked = dir.write("locked.json", "{}");
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_THROW(
            {
                try {
                    session.loadConfigFromFile(locked);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), ("Cannot open config file at '" + locked + "'!").c_str());
                    throw;
                }
            },
            std::runtime_error);
    }
    // A directory opens but holds no JSON document.
    EXPECT_ANY_THROW(session.loadConfigFromFile(dir.path()));
    EXPECT_TRUE(session.state.dictionaries.empty());
}

TEST_F(DictionarySlots, MalformedJsonChangesNothing) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    const std::string valid = testing::configJson(user, {}).dump();
    for (const std::string& text : {std::string(), std::string("{"), valid + " x", "// comment\n" + valid,
                                   std::string("[1, 2"), std::string("{\"primaryLocale\": }")}) {
        LatinNlpSession session;
        EXPECT_THROW(session.loadConfigFromFile(dir.write("bad.json", text)), json::parse_error) << text;
        EXPECT_TRUE(session.state.dictionaries.empty()) << text;
        EXPECT_TRUE(session.config.userDictionary.empty()) << text;
    }
}

TEST_F(DictionarySlots, MissingKeyOrWrongTypeLoadsNoDictionary) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    json missing = testing::configJson(user, {});
    missing.erase("secondaryLocales");
    LatinNlpSession session;
    EXPECT_THROW(session.loadConfigFromFile(dir.writeJson("missing.json", missing)), json::out_of_range);
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(session.config.primaryLocale.toLanguageTag<std::string>(status), "en-US");
    EXPECT_TRUE(session.state.dictionaries.empty());

    json wrong = testing::configJson(user, {});
    wrong["keyProximityChecker"] = "yes";
    EXPECT_THROW(session.loadConfigFromFile(dir.writeJson("wrong.json", wrong)), json::exception);
    EXPECT_EQ(session.config.userDictionary, user);
    EXPECT_TRUE(session.state.dictionaries.empty());
}

TEST_F(DictionarySlots, UserDictionaryInSlotZeroAndBasesAppended) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    const std::string base1 = dictionary("base1.txt", "banana\t2\n");
    const std::string base2 = dictionary("base2.txt", "cherry\t3\n");
    LatinNlpSession session;
    session.loadConfigFromFile(config("c.json", user, {base1, base2}));
    ASSERT_EQ(session.state.dictionaries.size(), 3u);
    for (signed char id = 0; id < 3; ++id) {
        ASSERT_NE(session.state.dictionaries[id], nullptr);
        EXPECT_EQ(session.state.dictionaries[id]->id, id);
        EXPECT_EQ(session.state.dictionaries[id]->root, session.state.root);
    }
    EXPECT_EQ(session.state.dictionaries[0]->filePath, user);
    EXPECT_EQ(session.state.dictionaries[2]->filePath, base2);
    EXPECT_NE(recordOf(session, "cherry", 2), nullptr);
    EXPECT_TRUE(session.isDictionaryAlreadyLoaded(base1));
    EXPECT_FALSE(session.isDictionaryAlreadyLoaded(dir.path() / "other.txt"));
    EXPECT_NE(session.breakIteratorCache.characterIterator, nullptr);
}

TEST_F(DictionarySlots, SameFileNamedTwiceIsLoadedOnce) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    const std::string base = dictionary("base.txt", "banana\t2\n");
    LatinNlpSession session;
    session.loadConfigFromFile(config("c.json", user, {user, base, base}));
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_EQ(session.state.dictionaries[1]->filePath, base);
    EXPECT_EQ(recordOf(session, "apple", 1), nullptr);
    EXPECT_EQ(recordOf(session, "apple", 0)->word->absoluteScore, 1);
}

TEST_F(DictionarySlots, EmptyOrUnparsableLocaleIsNoError) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    for (const std::string tag : {"", "!!not a tag", "x-private-only", "en-US-u-xx-yy"}) {
        json document = testing::configJson(user, {});
        document["primaryLocale"] = tag;
        document["secondaryLocales"] = {tag};
        LatinNlpSession session;
        EXPECT_NO_THROW(session.loadConfigFromFile(dir.writeJson("c.json", document))) << tag;
        EXPECT_EQ(session.state.dictionaries.size(), 1u) << tag;
        EXPECT_EQ(session.spell("apple", {}, 0).suggestionAttributes, 1) << tag;
    }
}

TEST_F(DictionarySlots, FailingBaseDictionaryKeepsTheEarlierOnes) {
    const std::string user = dictionary("user.txt", "apple\t1\n");
    const std::string base1 = dictionary("base1.txt", "banana\t2\n");
    const std::string missing = (dir.path() / "missing.txt").string();
    const std::string base3 = dictionary("base3.txt", "cherry\t3\n");
    LatinNlpSession session;
    try {
        session.loadConfigFromFile(config("c.json", user, {base1, missing, base3}));
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("Cannot open file '" + missing + "'").c_str());
    }
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_FALSE(session.isDictionaryAlreadyLoaded(base3));
    EXPECT_EQ(session.breakIteratorCache.characterIterator, nullptr);
}

// The first start of a keyboard: the user dictionary does not exist yet. The session starts
// with an empty one for that path and the first save creates the file.
TEST_F(DictionarySlots, MissingUserDictionaryStartsEmptyAndTheFirstSaveCreatesIt) {
    const std::string base = dictionary("base.txt", "banana\t2\n");
    const std::filesystem::path user = dir.path() / "new-user.txt";
    LatinNlpSession session;
    session.loadConfigFromFile(config("c.json", user.string(), {base}));
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_EQ(session.state.dictionaries[0]->filePath, user);
    EXPECT_NE(recordOf(session, "banana", 1), nullptr);
    session.train(session.state.dictionaries[0].get(), {"kiwi"}, 2);
    session.state.dictionaries[0]->persistToDisk();
    LatinDictionary reloaded(0);
    reloaded.loadFromDisk(user);
    EXPECT_NE(reloaded.root->findOrNull(std::vector<std::string>{"k", "i", "w", "i"}), nullptr);
}

// A user dictionary with a line the reader refuses costs that line only: the other lines load,
// the file stays where it is and is kept as it is beside it (never over another file), the
// base dictionaries load, the lines left out are reported with file and line, and the next save
// writes what was read while the kept file still holds the line left out.
TEST_F(DictionarySlots, AUserDictionaryWithBadLinesLosesOnlyThoseLines) {
    const std::string broken = testing::dictionaryHeader + "[words]\nmine\t5\nyours\tlots\nours\t2\n[bogus]\nx\t1\n";
    const std::string user = dir.write("user.txt", broken);
    dir.write("user.txt.unreadable", "an earlier one");
    const std::string base = dictionary("base.txt", "banana\t2\n");
    LatinNlpSession session;
    try {
        session.loadConfigFromFile(config("c.json", user, {base}));
        FAIL() << "no error";
    } catch (const UserDictionaryUnreadable& e) {
        const UserDictionaryReport& report = e.report();
        EXPECT_EQ(report.file, user);
        ASSERT_EQ(report.skippedLineCount, 3u);
        ASSERT_EQ(report.skippedLines.size(), 3u);
        EXPECT_EQ(report.skippedLines[0].line, 5u);
        EXPECT_EQ(report.skippedLines[0].reason, "a score or word id is not a number");
        EXPECT_EQ(report.skippedLines[1].line, 7u);
        EXPECT_EQ(report.skippedLines[1].reason, "Encountered invalid section name!");
        EXPECT_EQ(report.skippedLines[2].line, 8u);
        EXPECT_EQ(report.keptAs, user + ".unreadable-2");
        EXPECT_NE(std::string(e.what()).find(user + ":5: a score or word id is not a number"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("user.txt.unreadable-2"), std::string::npos) << e.what();
    }
    EXPECT_EQ(session.userDictionaryReport().skippedLineCount, 3u) << "the report stays readable";
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_EQ(recordOf(session, "mine", 0)->word->absoluteScore, 5);
    EXPECT_EQ(recordOf(session, "ours", 0)->word->absoluteScore, 2);
    EXPECT_EQ(recordOf(session, "yours", 0), nullptr);
    EXPECT_NE(recordOf(session, "banana", 1), nullptr);
    EXPECT_NE(session.breakIteratorCache.characterIterator, nullptr);
    EXPECT_EQ(TempDir::read(user), broken) << "the file itself is untouched";
    EXPECT_EQ(TempDir::read(dir.path() / "user.txt.unreadable-2"), broken);
    EXPECT_EQ(TempDir::read(dir.path() / "user.txt.unreadable"), "an earlier one");

    // Loading it again keeps the same copy aside instead of making another.
    {
        LatinNlpSession again;
        EXPECT_THROW(again.loadConfigFromFile(config("c2.json", user, {base})), UserDictionaryUnreadable);
        EXPECT_EQ(again.userDictionaryReport().keptAs, user + ".unreadable-2");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "user.txt.unreadable-3"));
    }

    // The next save writes the words that were read, and the kept file keeps the rest.
    session.train(session.state.dictionaries[0].get(), {"fresh"}, 1);
    session.persistDictionary(0);
    const std::string written = TempDir::read(user);
    EXPECT_NE(written.find("mine\t"), std::string::npos);
    EXPECT_NE(written.find("ours\t"), std::string::npos);
    EXPECT_NE(written.find("fresh\t"), std::string::npos);
    EXPECT_EQ(written.find("yours"), std::string::npos);
    EXPECT_EQ(TempDir::read(dir.path() / "user.txt.unreadable-2"), broken);
    LatinNlpSession reloaded;
    reloaded.loadConfigFromFile(config("c3.json", user, {base}));  // reads in full now: no error
    EXPECT_TRUE(reloaded.userDictionaryReport().empty());
}

// A user dictionary that cannot be read at all (here a folder) is an error that changes nothing
// on disk: nothing is renamed or set aside, the base dictionaries load, and a save fails
// instead of writing anything.
TEST_F(DictionarySlots, AUserDictionaryThatIsAFolderIsLeftAsItIs) {
    std::filesystem::create_directories(dir.path() / "lang" / "en");
    dir.write("lang/en/words.txt", "inside the folder");
    dir.write("lang/en/base.txt", testing::dictionaryHeader + "[words]\nbanana\t2\n");
    const std::string configPath =
        dir.writeJson("lang/en/c.json", testing::configJson("../en", {"base.txt"}));
    LatinNlpSession session;
    try {
        session.loadConfigFromFile(configPath);
        FAIL() << "no error";
    } catch (const UserDictionaryUnreadable& e) {
        EXPECT_NE(e.report().readFailure.find("it is a folder"), std::string::npos) << e.what();
        EXPECT_TRUE(e.report().keptAs.empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "lang" / "en"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lang" / "en.unreadable"));
    EXPECT_EQ(TempDir::read(dir.path() / "lang" / "en" / "words.txt"), "inside the folder");
    EXPECT_NE(recordOf(session, "banana", 1), nullptr);
    session.train(session.state.dictionaries[0].get(), {"fresh"}, 1);
    EXPECT_THROW(session.persistDictionary(0), std::runtime_error);
    EXPECT_THROW(session.state.dictionaries[0]->persistToDisk(), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "lang" / "en"));
    EXPECT_EQ(TempDir::read(dir.path() / "lang" / "en" / "words.txt"), "inside the folder");
}

// A user dictionary that is a base dictionary's file under another name (a symbolic link, or
// "./base.txt" beside "base.txt") is refused before anything is loaded: its saves, forget and
// unforget would rewrite the base file.
TEST_F(DictionarySlots, AUserDictionaryThatIsABaseDictionarysFileIsRefused) {
    const std::string base = dictionary("base.txt", "banana\t2\n");
    const std::string before = TempDir::read(base);
    std::filesystem::create_symlink("base.txt", dir.path() / "link.txt");
    for (const std::string& user : {(dir.path() / "link.txt").string(), (dir.path() / "." / "base.txt").string()}) {
        SCOPED_TRACE(user);
        LatinNlpSession session;
        try {
            session.loadConfigFromFile(config("c.json", user, {base}));
            FAIL() << "no error";
        } catch (const UserDictionaryUnreadable&) {
            FAIL() << "taken for an unreadable user dictionary";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("same file as the base dictionary"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(session.state.dictionaries.empty());
        // A base loaded first and the user dictionary afterwards, or the other way round.
        LatinNlpSession bySlots;
        bySlots.loadDictionary(base, 1);
        EXPECT_THROW(bySlots.loadDictionary(user, 0), std::runtime_error);
        LatinNlpSession userFirst;
        userFirst.loadDictionary(user, 0);
        EXPECT_THROW(userFirst.loadDictionary(base, -1), std::runtime_error);
    }
    EXPECT_EQ(TempDir::read(base), before);
    // The very same path named twice is still loaded once, as the user dictionary.
    LatinNlpSession same;
    same.loadConfigFromFile(config("same.json", base, {base}));
    EXPECT_EQ(same.state.dictionaries.size(), 1u);
}

// A user dictionary with a bad line beside a base dictionary that fails: the caller hears both,
// and the user file is kept aside as it is.
TEST_F(DictionarySlots, ABaseFailureAfterAUserDictionaryProblemReportsBoth) {
    const std::string user = dir.write("user.txt", testing::dictionaryHeader + "[words]\nmine\t5\nyours\tlots\n");
    const std::string base = dir.write("base.txt", testing::dictionaryHeader + "[bogus]\n");
    LatinNlpSession session;
    try {
        session.loadConfigFromFile(config("c.json", user, {base}));
        FAIL() << "no error";
    } catch (const UserDictionaryUnreadable&) {
        FAIL() << "the base's failure was not reported";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Encountered invalid section name!"), std::string::npos) << what;
        EXPECT_NE(what.find(user + ":5: a score or word id is not a number"), std::string::npos) << what;
        EXPECT_NE(what.find(user + ".unreadable"), std::string::npos) << what;
        // The base's own exception is nested in it.
        try {
            std::rethrow_if_nested(e);
            FAIL() << "nothing nested";
        } catch (const std::runtime_error& inner) {
            EXPECT_STREQ(inner.what(), "Encountered invalid section name!");
        }
    }
    EXPECT_EQ(session.userDictionaryReport().skippedLineCount, 1u);
    EXPECT_TRUE(std::filesystem::exists(user + ".unreadable"));
}

// Relative paths of a configuration are read against its own folder, not the current one.
TEST_F(DictionarySlots, RelativePathsAreReadAgainstTheConfigurationsFolder) {
    std::filesystem::create_directories(dir.path() / "lang");
    dir.write("lang/base.txt", testing::dictionaryHeader + "[words]\nbanana\t2\n");
    dir.write("lang/user.txt", testing::dictionaryHeader + "[words]\napple\t1\n");
    const std::string configPath = dir.writeJson("lang/c.json", testing::configJson("user.txt", {"base.txt"}));
    LatinNlpSession session;
    session.loadConfigFromFile(configPath);
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_EQ(session.state.dictionaries[0]->filePath, dir.path() / "lang" / "user.txt");
    EXPECT_EQ(session.state.dictionaries[1]->filePath, dir.path() / "lang" / "base.txt");
    EXPECT_EQ(session.config.userDictionary, "user.txt") << "the configuration keeps what it says";
    EXPECT_NE(recordOf(session, "apple", 0), nullptr);
}

TEST_F(DictionarySlots, ExplicitIdsLeaveEmptySlotsAndAppendsFollowTheLast) {
    LatinNlpSession session;
    session.loadDictionary(dictionary("a.txt", "apple\t1\n"), 0);
    const std::string five = dictionary("five.txt", "five\t5\n");
    session.loadDictionary(five, 5);
    ASSERT_EQ(session.state.dictionaries.size(), 6u);
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(session.state.dictionaries[slot], nullptr);
    EXPECT_EQ(session.state.dictionaries[5]->id, 5);
    EXPECT_NE(recordOf(session, "five", 5), nullptr);
    EXPECT_TRUE(session.isDictionaryAlreadyLoaded(five));

    session.loadDictionary(dictionary("six.txt", "six\t6\n"), -1);
    ASSERT_EQ(session.state.dictionaries.size(), 7u);
    EXPECT_EQ(session.state.dictionaries[6]->id, 6);

    // Into an empty slot in between.
    session.loadDictionary(dictionary("two.txt", "two\t2\n"), 2);
    EXPECT_EQ(session.state.dictionaries.size(), 7u);
    EXPECT_NE(recordOf(session, "two", 2), nullptr);
}

TEST_F(DictionarySlots, LoadedPathIsNotLoadedAgainUnderAnotherId) {
    LatinNlpSession session;
    const std::string a = dictionary("a.txt", "apple\t1\n");
    session.loadDictionary(a, 0);
    session.loadDictionary(dictionary("b.txt", "banana\t1\n"), -1);
    session.loadDictionary(dictionary("c.txt", "cherry\t1\n"), -1);
    const LatinDictionary* first = session.state.dictionaries[0].get();
    session.loadDictionary(a, 3);
    ASSERT_EQ(session.state.dictionaries.size(), 3u);
    // Another spelling is another path, loaded again: but not when it is the user dictionary's
    // file, whose saves would rewrite what the base dictionary holds.
    session.loadDictionary(dir.path() / "." / "b.txt", -1);
    ASSERT_EQ(session.state.dictionaries.size(), 4u);
    EXPECT_EQ(session.state.dictionaries[3]->id, 3);
    EXPECT_THROW(session.loadDictionary(dir.path() / "." / "a.txt", -1), std::runtime_error);
    EXPECT_THROW(session.loadDictionary(dir.path() / "." / "a.txt", 2), std::runtime_error);
    EXPECT_EQ(session.state.dictionaries.size(), 4u);
    EXPECT_NE(recordOf(session, "cherry", 2), nullptr) << "a refused load changes nothing";
    session.loadDictionary(a, 1);
    EXPECT_EQ(session.state.dictionaries[0].get(), first);
    EXPECT_EQ(recordOf(session, "apple", 1), nullptr);
}

TEST_F(DictionarySlots, NoIdBeyond127) {
    LatinNlpSession session;
    session.loadDictionary(dictionary("last.txt", "last\t1\n"), 127);
    ASSERT_EQ(session.state.dictionaries.size(), 128u);
    EXPECT_EQ(session.state.dictionaries[127]->id, 127);

    const std::string extra = dictionary("extra.txt", "extra\t1\n");
    try {
        session.loadDictionary(extra, -1);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("Cannot load dictionary '" + extra + "': all 128 dictionary slots are in use").c_str());
    }
    try {
        session.loadDictionary(extra, 128);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ("Cannot load dictionary '" + extra + "': id 128 is out of range (0 to 127)").c_str());
    }
    EXPECT_THROW(session.loadDictionary(extra, 200u), std::runtime_error);
    EXPECT_THROW(session.loadDictionary(extra, static_cast<unsigned char>(128)), std::runtime_error);
    EXPECT_THROW(session.loadDictionary(extra, 256), std::runtime_error);  // would wrap to slot 0
    EXPECT_THROW(session.loadDictionary(extra, -129), std::runtime_error);  // an append: no slot left
    EXPECT_THROW(session.loadDictionary(extra, static_cast<signed char>(-1)), std::runtime_error);
    EXPECT_EQ(session.state.dictionaries.size(), 128u);
    EXPECT_FALSE(heldByAnyone(session, "extra"));
    EXPECT_FALSE(session.isDictionaryAlreadyLoaded(extra));

    // A slot that exists can still be filled and replaced.
    session.loadDictionary(extra, 64);
    EXPECT_NE(recordOf(session, "extra", 64), nullptr);
}

// Replacing slot 0: the old file's words leave slot 0, the base dictionary's records stay,
// and saving slot 0 writes exactly the new file's words.
TEST_F(DictionarySlots, ReplacedDictionaryLeavesNoRecordsBehind) {
    const std::string oldUser = dictionary("old.txt", "apple\t4\nbanana\t2\nfig\t6\n");
    const std::string base = dictionary("base.txt", "banana\t9\ncherry\t3\n");
    const std::string newUser = dir.write("new.txt", testing::dictionaryHeader +
                                                         "[words]\ndate\t7\napple\t1\n[ngrams]\n1,2\t3\n");
    LatinNlpSession session;
    session.loadConfigFromFile(config("c.json", oldUser, {base}));
    const LatinDictionary* baseDictionary = session.state.dictionaries[1].get();

    session.loadConfigFromFile(config("c2.json", newUser, {base}));
    ASSERT_EQ(session.state.dictionaries.size(), 2u);
    EXPECT_EQ(session.state.dictionaries[1].get(), baseDictionary);  // already loaded: kept
    LatinDictionary& user = *session.state.dictionaries[0];
    EXPECT_EQ(user.filePath, newUser);
    EXPECT_EQ(user.root, session.state.root);
    EXPECT_EQ(recordOf(session, "banana", 0), nullptr);
    EXPECT_EQ(recordOf(session, "banana", 1)->word->absoluteScore, 9);
    EXPECT_EQ(recordOf(session, "apple", 0)->word->absoluteScore, 1);
    EXPECT_EQ(recordOf(session, "date", 0)->word->absoluteScore, 7);
    EXPECT_EQ(session.spell("banana", {}, 0).suggestionAttributes, 1);
    // The node of fig stays in the trie, without records: no longer a word.
    EXPECT_NE(session.state.root->findOrNull(UniString{"f", "i", "g"}), nullptr);
    EXPECT_FALSE(heldByAnyone(session, "fig"));
    EXPECT_EQ(session.spell("fig", {}, 0).suggestionAttributes, 2);
    EXPECT_EQ(user.scoreSums.at(EntryType::word()), 8);
    EXPECT_EQ(user.entryCounts.at(EntryType::word()), 2);
    const std::vector<UniString> ngram = {{"d", "a", "t", "e"}, {"a", "p", "p", "l", "e"}};
    ASSERT_NE(algorithms::ngrams::findNgramOrNull(session.state.root.get(), 0, ngram), nullptr);

    user.persistToDisk();
    const std::string saved = TempDir::read(newUser);
    EXPECT_NE(saved.find("date\t7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("apple\t1\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("banana"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("fig"), std::string::npos) << saved;
    // apple's node is older than date's in the shared trie, so apple is written first and the
    // n-gram "date apple" reads 2,1.
    EXPECT_NE(saved.find("[ngrams]\n2,1\t3\n"), std::string::npos) << saved;
    // The base dictionary still writes its own words only.
    std::ostringstream baseText;
    session.state.dictionaries[1]->serialize(baseText);
    EXPECT_NE(baseText.str().find("banana\t9\ncherry\t3\n"), std::string::npos) << baseText.str();
    EXPECT_EQ(baseText.str().find("apple"), std::string::npos) << baseText.str();
}

// A replacement that fails part-way keeps the slot's occupant and every one of its records;
// the lines the failed file had already delivered are not in the trie.
TEST_F(DictionarySlots, FailedReplacementKeepsTheOldDictionary) {
    const std::string oldUser = dictionary("old.txt", "apple\t4\nbanana\t2\n");
    LatinNlpSession session;
    session.loadDictionary(oldUser, 0);
    const LatinDictionary* before = session.state.dictionaries[0].get();
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"bad line after good ones", "[words]\nzucchini\t3\napple\t99\nbroken\n"},
        {"bad section", "[words]\nzucchini\t3\n[verbs]\n"},
        {"bad score", "[words]\nzucchini\t3\napple\tmany\n"},
        {"bad schema", "#~schema: other\n[words]\nzucchini\t3\n"},
    };
    for (const Case& c : cases) {
        const std::string bad = dir.write("bad.txt", c.content);
        EXPECT_ANY_THROW(session.loadDictionary(bad, 0)) << c.name;
        ASSERT_EQ(session.state.dictionaries.size(), 1u) << c.name;
        EXPECT_EQ(session.state.dictionaries[0].get(), before) << c.name;
        EXPECT_EQ(before->filePath, oldUser) << c.name;
        EXPECT_FALSE(session.isDictionaryAlreadyLoaded(bad)) << c.name;
        EXPECT_EQ(recordOf(session, "apple", 0)->word->absoluteScore, 4) << c.name;
        EXPECT_EQ(recordOf(session, "banana", 0)->word->absoluteScore, 2) << c.name;
        EXPECT_FALSE(heldByAnyone(session, "zucchini")) << c.name;
    }
    EXPECT_THROW(session.loadDictionary(dir.path() / "missing.txt", 0), std::runtime_error);
    EXPECT_EQ(session.state.dictionaries[0].get(), before);
}

// A new slot whose load fails part-way: the slot is not created and the partial records are
// erased (the nodes may stay, without records).
TEST_F(DictionarySlots, FailedLoadIntoNewSlotLeavesNoRecords) {
    LatinNlpSession session;
    session.loadDictionary(dictionary("user.txt", "apple\t4\n"), 0);
    const std::string bad = dir.write("bad.txt", "[words]\nzucchini\t3\napple\t1\n[ngrams]\n1,2\t5\nbroken\n");
    EXPECT_THROW(session.loadDictionary(bad, -1), std::runtime_error);
    EXPECT_THROW(session.loadDictionary(bad, 9), std::runtime_error);
    EXPECT_EQ(session.state.dictionaries.size(), 1u);
    EXPECT_FALSE(heldByAnyone(session, "zucchini"));
    EXPECT_EQ(recordOf(session, "apple", 1), nullptr);
    EXPECT_EQ(recordOf(session, "apple", 9), nullptr);
    EXPECT_EQ(recordOf(session, "apple", 0)->word->absoluteScore, 4);
    const std::vector<UniString> ngram = {{"z", "u", "c", "c", "h", "i", "n", "i"}, {"a", "p", "p", "l", "e"}};
    EXPECT_EQ(algorithms::ngrams::findNgramOrNull(session.state.root.get(), 1, ngram), nullptr);
}

TEST_F(DictionarySlots, ReplacementWithDeepWordsDoesNotRecurse) {
    // A pasted token of 100,000 characters is one word, in the old and in the new file.
    const std::string deep(100000, 'x');
    LatinNlpSession session;
    session.loadDictionary(dictionary("old.txt", deep + "\t1\n"), 0);
    session.loadDictionary(dictionary("new.txt", deep + "y\t2\n"), 0);
    EXPECT_EQ(recordOf(session, deep, 0), nullptr);
    EXPECT_EQ(recordOf(session, deep + "y", 0)->word->absoluteScore, 2);
}

}  // namespace
}  // namespace zyn::nlp
