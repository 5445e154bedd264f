// What loads also saves, and what is saved loads back the same: texts that a plain line cannot
// hold go into escaped lines, a trained word that the trie cannot hold is not learned, and a
// file that is no dictionary, a folder, or a byte-order mark are told apart from dictionaries.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"
#include "nlp/dictionary/text_fields.hpp"

namespace zyn::nlp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Saves `dictionary`, loads the text into a fresh dictionary, and expects the same text again.
std::string roundTrip(LatinDictionary& dictionary) {
    const std::string text = saved(dictionary);
    auto again = loaded(text);
    EXPECT_EQ(saved(*again), text);
    return text;
}

TEST(RoundTripTest, WordsThatPlainLinesCannotHoldComeBack) {
    const std::string words[] = {
        "[1]", "[sic]", "[words]", "#tag", "#", " lead", "trail ", "  ", "a\tb", "line\nbreak", "cr\r",
        "back\\slash", "\\", "#\\x41", "tab\t", "\x1F" "x", "é\u00A0", std::string("nul\0z", 5),
    };
    LatinDictionary dictionary(0);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        Node* node = dictionary.root.get();
        for (const std::string& cluster : clusters(words[i])) node = node->findOrCreate(cluster);
        WordEntryProperties* word = node->properties[0].wordPropertiesOrCreate();
        word->absoluteScore = static_cast<int64_t>(i + 1);
        word->isHidden = i % 2 == 0;
    }
    const std::string text = roundTrip(dictionary);
    auto again = loaded(text);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(words[i]);
        WordEntryProperties* word = wordOf(*again, words[i]);
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(word->absoluteScore, static_cast<int64_t>(i + 1));
        EXPECT_EQ(word->isHidden, i % 2 == 0);
    }
    // Plain words are written as they always were; escaped lines only where needed.
    EXPECT_THAT(text, HasSubstr("\n#\\[1]\t1\th\n"));
    EXPECT_THAT(text, HasSubstr("\n#\\a\\tb\t9\th\n"));
    EXPECT_THAT(text, HasSubstr("\ntrail \t7\th\n"));
    EXPECT_THAT(text, HasSubstr("\nback\\slash\t12\n"));
}

TEST(RoundTripTest, ShortcutsWithEmptyOrSpacedExpansionsComeBack) {
    const std::pair<std::string, std::string> shortcuts[] = {
        {"empty", ""}, {"sp", "trailing space "}, {"tb", "a\tb"}, {"nl", "a\nb"}, {"#h", "x"}, {"lead", " x"},
        {"bs", "c:\\dir\\"}, {"plain", "on my way"},
    };
    LatinDictionary dictionary(0);
    for (const auto& [text, expansion] : shortcuts) {
        Node* node = dictionary.root.get();
        for (const std::string& cluster : clusters(text)) node = node->findOrCreate(cluster);
        ShortcutEntryProperties* shortcut = node->properties[0].shortcutPropertiesOrCreate();
        shortcut->absoluteScore = 1;
        shortcut->expansion = expansion;
    }
    const std::string text = roundTrip(dictionary);
    auto again = loaded(text);
    for (const auto& [typed, expansion] : shortcuts) {
        SCOPED_TRACE(typed);
        ASSERT_NE(recordOf(*again, typed), nullptr);
        ASSERT_TRUE(recordOf(*again, typed)->shortcut);
        EXPECT_EQ(recordOf(*again, typed)->shortcut->expansion, expansion);
    }
    EXPECT_THAT(text, HasSubstr("\nplain\ton my way\n"));
    EXPECT_THAT(text, HasSubstr("\nlead\t x\n"));
    EXPECT_THAT(text, HasSubstr("\n#\\empty\t\\e\n"));
}

// Escaped lines are comments to a reader that does not know them, and comments that merely
// look like them stay comments; outside the text sections "#\" is a comment as before.
TEST(RoundTripTest, EscapedLinesAndCommentsThatLookLikeThem) {
    auto dictionary = loaded(
        "#\\x\t1\n[words]\n#\\ok\\x41\t3\n#\\ no tab here\n#\\bad\\q\t4\n#\\short\\x4\t5\n"
        "[ngrams]\n#\\1,1\t2\n[shortcuts]\n#\\s\t\\e\n");
    EXPECT_EQ(wordOf(*dictionary, "okA")->absoluteScore, 3);
    EXPECT_EQ(recordOf(*dictionary, "bad\\q"), nullptr);
    EXPECT_EQ(recordOf(*dictionary, "x"), nullptr);
    ASSERT_NE(recordOf(*dictionary, "s"), nullptr);
    EXPECT_EQ(recordOf(*dictionary, "s")->shortcut->expansion, "");
    std::string decoded;
    EXPECT_FALSE(detail::unescape("\\", decoded));
    EXPECT_FALSE(detail::unescape("\\xZ1", decoded));
    EXPECT_TRUE(detail::unescape("\\\\\\t\\n\\r\\x7e\\e", decoded));
    EXPECT_EQ(decoded, "\\\t\n\r~");
}

// A word or shortcut text holding the byte 0x1E lies on the path of an n-gram in the trie
// (the byte is the separator key), where no search and no save goes: a plain line with one
// loads there, as it always has, and the save writes nothing for it. An escaped line that
// decodes to such a text is the comment that a reader without escapes takes it for.
TEST(RoundTripTest, TextsHoldingTheNgramSeparatorLoadWhereNoSaveWritesThem) {
    const std::string empty = saved(*loaded(""));
    const std::string sep(ngramSeparator);
    const struct {
        std::string text;
        std::vector<std::string> path;  // empty: nothing loads
    } cases[] = {
        {"[words]\na\x1E" "b\t1\n", {"a", sep, "b"}},
        {"[shortcuts]\nx\x1Ey\tz\n", {"x", sep, "y"}},
        {"[words]\n#\\a\\x1E\t1\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto dictionary = loaded(c.text);
        Node* node = dictionary->root.get();
        for (const std::string& key : c.path) {
            node = node->findChild(key);
            ASSERT_NE(node, nullptr);
        }
        EXPECT_EQ(node->properties.contains(0), !c.path.empty());
        EXPECT_EQ(saved(*dictionary), empty);
        EXPECT_EQ(dictionary->entryCounts[EntryType::word()], 0) << "not counted: the walk of the tables never sees it";
    }
}

TEST(LoadErrorTest, ByteOrderMarkBeforeTheFirstLineIsSkipped) {
    for (const std::string& body : std::vector<std::string>{"[words]\nhi\t2\n", header + "[words]\nhi\t2\n", "\n[words]\nhi\t2\n"}) {
        SCOPED_TRACE(body);
        auto dictionary = loaded("\xEF\xBB\xBF" + body);
        ASSERT_NE(wordOf(*dictionary, "hi"), nullptr);
        EXPECT_EQ(wordOf(*dictionary, "hi")->absoluteScore, 2);
    }
}

TEST(LoadErrorTest, TextWithoutAnySectionIsNotADictionary) {
    for (const std::string text : {"hello\nworld\n", "hello\t5\n", "key: value\n"}) {
        SCOPED_TRACE(text);
        LatinDictionary dictionary(0);
        EXPECT_THROW(loadText(dictionary, text), std::runtime_error);
    }
    // Empty files, blank lines, comments and a header alone are empty dictionaries.
    for (const std::string& text : std::vector<std::string>{"", "\n \n", "# notes\n", header}) {
        SCOPED_TRACE(text);
        LatinDictionary dictionary(0);
        EXPECT_NO_THROW(loadText(dictionary, text));
    }
    ScratchFolder folder;
    writeFile(folder / "list.txt", "apple\npear\n");
    LatinDictionary dictionary(0);
    try {
        dictionary.loadFromDisk(folder / "list.txt");
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("list.txt"));
    }
}

TEST(LoadErrorTest, AFolderIsNoDictionary) {
    ScratchFolder folder;
    LatinDictionary dictionary(0);
    try {
        dictionary.loadFromDisk(folder.path());
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot open file '" + folder.path().string() + "'"));
    }
}

// Temporary files of saves that were killed part-way are removed at the next load or save;
// one that a running save still holds (locked) and files of other names are not.
TEST(TemporaryFilesTest, LeftoversOfKilledSavesAreRemoved) {
    ScratchFolder folder;
    const fs::path path = folder / "user.zyndic";
    writeFile(path, "[words]\nkept\t1\n");
    writeFile(folder / ".user.zyndic.0123456789abcdef.tmp", "partial");
    writeFile(folder / ".user.zyndic.fedcba9876543210.tmp", "held");
    writeFile(folder / ".other.zyndic.0123456789abcdef.tmp", "another file's");
    writeFile(folder / ".user.zyndic.notrandom.tmp", "not ours");
    const int held = ::open((folder / ".user.zyndic.fedcba9876543210.tmp").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    LatinDictionary dictionary(0);
    dictionary.loadFromDisk(path);
    EXPECT_THAT(folder.entries(), ElementsAre(".other.zyndic.0123456789abcdef.tmp", ".user.zyndic.fedcba9876543210.tmp",
                                              ".user.zyndic.notrandom.tmp", "user.zyndic"));
    ::close(held);
    dictionary.persistToDisk();
    EXPECT_THAT(folder.entries(), ElementsAre(".other.zyndic.0123456789abcdef.tmp", ".user.zyndic.notrandom.tmp", "user.zyndic"));
}

}  // namespace
}  // namespace zyn::nlp::testing
