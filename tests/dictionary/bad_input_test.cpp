// Malformed and hostile input: the exact failures, what a failed load leaves, and input that
// must not crash (huge lines, a million tabs, huge ids, NUL bytes, very deep words and n-grams).
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>
#include <typeinfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

enum class Failure { invalidSection, invalidLine, invalidArgument, outOfRange };

struct BadLineCase {
    const char* name;
    std::string content;
    Failure failure;
};

void PrintTo(const BadLineCase& c, std::ostream* out) { *out << c.name; }

class BadLineTest : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadLineTest, ThrowsTheExpectedFailure) {
    const BadLineCase& c = GetParam();
    LatinDictionary dictionary(0);
    const std::string text = "[words]\nbefore\t3\n" + c.content + "\n[words]\nafter\t1\n";
    try {
        loadText(dictionary, text);
        FAIL() << "no exception";
    } catch (const std::invalid_argument&) {
        EXPECT_EQ(c.failure, Failure::invalidArgument);
    } catch (const std::out_of_range&) {
        EXPECT_EQ(c.failure, Failure::outOfRange);
    } catch (const std::runtime_error& e) {
        if (c.failure == Failure::invalidSection) {
            EXPECT_STREQ(e.what(), "Encountered invalid section name!");
        } else {
            EXPECT_EQ(c.failure, Failure::invalidLine);
            EXPECT_STREQ(e.what(), "Invalid line!");
        }
    }
    // The lines before the failure are applied, the failing line and the rest are not, and
    // the tables were not recalculated.
    ASSERT_NE(wordOf(dictionary, "before"), nullptr);
    EXPECT_EQ(wordOf(dictionary, "before")->absoluteScore, 3);
    EXPECT_EQ(wordOf(dictionary, "after"), nullptr);
    EXPECT_EQ(wordOf(dictionary, "bad"), nullptr);
    EXPECT_TRUE(dictionary.scoreSums.empty());
    EXPECT_TRUE(dictionary.entryCounts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Content, BadLineTest,
    ::testing::Values(BadLineCase{"SectionInCapitals", "[Words]", Failure::invalidSection},
                      BadLineCase{"TextAfterSectionName", "[words] x", Failure::invalidSection},
                      BadLineCase{"UnknownSection", "[nonsense]", Failure::invalidSection},
                      BadLineCase{"WordBeginningWithBracket", "[bad\t1", Failure::invalidSection},
                      BadLineCase{"OneField", "bad", Failure::invalidLine},
                      BadLineCase{"TabOnlyAtEnd", "bad\t", Failure::invalidLine},
                      BadLineCase{"TabOnlyAtStart", "\tbad", Failure::invalidLine},
                      BadLineCase{"ScoreWithoutDigits", "bad\tabc", Failure::invalidArgument},
                      BadLineCase{"EmptyScore", "bad\t\tp", Failure::invalidArgument},
                      BadLineCase{"ScoreTooLarge", "bad\t9223372036854775808", Failure::outOfRange},
                      BadLineCase{"NgramIdTooLarge", "[ngrams]\n1,2147483648\t1", Failure::outOfRange},
                      BadLineCase{"NgramIdNotANumber", "[ngrams]\n1,x\t1", Failure::invalidArgument},
                      BadLineCase{"NgramEmptyId", "[ngrams]\n1,,1\t1", Failure::invalidArgument},
                      BadLineCase{"NgramScoreNotANumber", "[ngrams]\n1,1\tlots", Failure::invalidArgument},
                      BadLineCase{"NgramOneField", "[ngrams]\n1,1", Failure::invalidLine},
                      BadLineCase{"ShortcutOneField", "[shortcuts]\nbad", Failure::invalidLine}),
    [](const ::testing::TestParamInfo<BadLineCase>& info) { return std::string(info.param.name); });

TEST(BadLineTest, FailingNgramLineLeavesNoPartialNgram) {
    LatinDictionary dictionary(0);
    EXPECT_THROW(loadText(dictionary, "[words]\na\t1\nb\t1\n[ngrams]\n1,2\tnope\n"), std::invalid_argument);
    EXPECT_EQ(algorithms::ngrams::findNgramOrNull(dictionary.root.get(), 0, ngramOf({"a", "b"})), nullptr);
}

TEST(BadLineTest, FailedLoadKeepsFilePathButNoRecalculation) {
    ScratchFolder folder;
    const auto path = folder / "broken.txt";
    writeFile(path, "[words]\na\t5\n[bad]\n");
    LatinDictionary dictionary(0);
    dictionary.pendingReductions[EntryType::word()] = 2;
    EXPECT_THROW(dictionary.loadFromDisk(path), std::runtime_error);
    EXPECT_EQ(dictionary.filePath, path);
    EXPECT_EQ(wordOf(dictionary, "a")->absoluteScore, 5);
    EXPECT_EQ(dictionary.pendingReductions[EntryType::word()], 2);
}

// Read leniently (as the session reads a user dictionary), each line that a strict load fails
// on is left out with its line number and reason, and every other line loads: a words line left
// out keeps its id, so the n-gram lines after it still name their words, and an n-gram through
// it is left out too.
TEST(LenientLoadTest, EachBadLineIsLeftOutAndTheRestLoads) {
    const std::string text = header +                   // lines 1, 2
                             "#~encoding: UTF-8\n"       // 3: another encoding
                             "[words]\n"                 // 4
                             "one\t1\n"                  // 5
                             "two\tmany\n"               // 6: not a number
                             "three\t3\n"                // 7
                             "four\n"                    // 8: no tab
                             "[ngrams]\n"                // 9
                             "1,3\t5\n"                  // 10: one and three
                             "1,2\t5\n"                  // 11: through the line left out
                             "1,x\t5\n"                  // 12
                             "1,3\t99999999999999999999\n"  // 13: out of range
                             "[Bogus]\n"                 // 14
                             "under\tit\n"               // 15: in the unknown section
                             "# a comment there\n"       // 16: still a comment
                             "[shortcuts]\n"             // 17
                             "brb\tbe right back\n";     // 18
    LatinDictionary dictionary(0);
    SkippedLines skipped;
    std::istringstream stream(text);
    dictionary.deserializeLeniently(stream, skipped);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {3, "Invalid or unsupported encoding: 'UTF-8'"},
        {6, "a score or word id is not a number"},
        {8, "Invalid line!"},
        {11, "the n-gram names word id 2, whose words line was left out"},
        {12, "a score or word id is not a number"},
        {13, "a score or word id is out of range"},
        {14, "Encountered invalid section name!"},
        {15, "a line of the unknown section of line 14"},
    };
    ASSERT_EQ(skipped.count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(skipped.lines[i].line, expected[i].first) << i;
        EXPECT_EQ(skipped.lines[i].reason, expected[i].second) << i;
    }
    EXPECT_EQ(wordOf(dictionary, "one")->absoluteScore, 1);
    EXPECT_EQ(wordOf(dictionary, "three")->absoluteScore, 3);
    EXPECT_EQ(recordOf(dictionary, "two"), nullptr);
    EXPECT_EQ(ngramOfDictionary(dictionary, ngramOf({"one", "three"}))->absoluteScore, 5);
    EXPECT_EQ(recordOf(dictionary, "brb")->shortcut->expansion, "be right back");
    EXPECT_EQ(dictionary.entryCounts[EntryType::word()], 2) << "the tables are those of what loaded";
    EXPECT_EQ(dictionary.encoding, "utf-8");
    // A strict load of the same text fails.
    LatinDictionary strict(0);
    EXPECT_THROW(loadText(strict, text), std::runtime_error);
}

// Text without any section line loads nothing leniently and names each of its lines; so many
// lines are counted in full but kept only up to the limit.
TEST(LenientLoadTest, TextWithoutASectionIsLeftOutLineByLine) {
    std::string text = "# a word list, not a dictionary\n";
    for (std::size_t i = 0; i < SkippedLines::maxKept + 5; ++i) text += "word" + std::to_string(i) + "\n";
    LatinDictionary dictionary(0);
    SkippedLines skipped;
    std::istringstream stream(text);
    dictionary.deserializeLeniently(stream, skipped);
    EXPECT_EQ(skipped.count, SkippedLines::maxKept + 5);
    ASSERT_EQ(skipped.lines.size(), SkippedLines::maxKept);
    EXPECT_EQ(skipped.lines.front().line, 2u);
    EXPECT_EQ(recordOf(dictionary, "word0"), nullptr);
}

TEST(HostileInputTest, HugeLinesAndTabs) {
    const std::string huge(10u << 20, 'x');
    const std::string tabs(1u << 20, '\t');
    std::string text = "[words]\n";
    text += "#" + huge + "\n";                   // a 10 MB comment
    text += tabs + "\n";                         // a million tabs: trimmed to nothing
    text += "many\t2\tp" + tabs + "z\t" + tabs + "\n";  // fields after the third are ignored
    text += "[shortcuts]\nlong\t" + huge + "\n";  // a 10 MB expansion
    text += "[ngrams]\n" + std::string(1u << 20, ',') + "\t1\n";
    LatinDictionary dictionary(0);
    EXPECT_THROW(loadText(dictionary, text), std::invalid_argument) << "a million empty ids";
    EXPECT_TRUE(wordOf(dictionary, "many")->isPossiblyOffensive);
    EXPECT_EQ(recordOf(dictionary, "long")->shortcut->expansion.size(), huge.size());
    EXPECT_THROW(loadText(dictionary, "[words]\n" + huge + "\n"), std::runtime_error) << "one field";
}

TEST(HostileInputTest, IdsInTheBillionsAndExtremeValues) {
    auto dictionary = loaded(
        "[words]\na\t9223372036854775807\nb\t-9223372036854775808\n"
        "[ngrams]\n0,1\t2\n");
    EXPECT_EQ(wordOf(*dictionary, "a")->absoluteScore, 9223372036854775807);
    EXPECT_EQ(wordOf(*dictionary, "b")->absoluteScore, 0);
    EXPECT_NE(ngramOfDictionary(*dictionary, std::vector<UniString>{{std::string(1, '\0')}, clusters("a")}), nullptr);
    // Ids in the billions load: no words line assigned them (the empty word), or the low 8 bits
    // of a negative one name a one-byte word. No save writes them back as another n-gram.
    const std::string plain = saved(*loaded("[words]\na\t1\n"));
    for (const char* ids : {"2000000000,1", "1,2147483647,-2000000000"}) {
        auto odd = loaded(std::string("[words]\na\t1\n[ngrams]\n") + ids + "\t1\n");
        EXPECT_EQ(saved(*odd), plain) << ids;
    }
    dictionary->pendingReductions[EntryType::word()] = -1;  // the written score wraps, as in 64 bits
    const std::string text = saved(*dictionary);
    EXPECT_THAT(text, ::testing::HasSubstr("a\t-9223372036854775808\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\n0,1\t2\n")) << "the NUL word is written with the id 0";
}

TEST(HostileInputTest, NulByteInAWordRoundTrips) {
    const std::string word("a\0b", 3);
    auto dictionary = loaded("[words]\n" + word + "\t3\n[shortcuts]\n" + word + std::string("\tx\0y\n", 5));
    ASSERT_NE(wordOf(*dictionary, word), nullptr);
    const std::string text = saved(*dictionary);
    EXPECT_EQ(text, header + "\n[words]\n" + word + "\t3\n\n[ngrams]\n\n[shortcuts]\n" + word + "\t" +
                        std::string("x\0y", 3) + "\n");
    EXPECT_EQ(saved(*loaded(text)), text);
}

TEST(HostileInputTest, DeepWordAndLongNgramSaveAndLoadWithoutRecursion) {
    // 300,000 clusters in one word and an n-gram of 20,000 words: walks as deep as that must
    // not recurse per level (this would overflow the stack otherwise).
    const std::string deep(300000, 'd');
    std::string ids = "2";
    for (int i = 1; i < 20000; ++i) ids += i % 2 == 0 ? ",2" : ",3";
    const std::string text =
        header + "\n[words]\n" + deep + "\t2\nw\t1\nv\t1\n\n[ngrams]\n" + ids + "\t5\n\n[shortcuts]\n";
    auto dictionary = loaded(text);
    EXPECT_EQ(saved(*dictionary), text);
    EXPECT_EQ(dictionary->entryCounts[EntryType::ngram(20000)], 1);
    EXPECT_EQ(dictionary->entryCounts[EntryType::word()], 3);
}

TEST(SerializeStreamTest, FailingStreamThrows) {
    auto dictionary = loaded("[words]\na\t1\n");
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    EXPECT_THROW(dictionary->serialize(bad), std::runtime_error);

    // A stream whose device fails after a few bytes.
    class FailingBuffer : public std::streambuf {
      protected:
        int_type overflow(int_type ch) override {
            if (++written_ > 20) return traits_type::eof();
            return traits_type::not_eof(ch);
        }

      private:
        int written_ = 0;
    } failing;
    std::ostream stream(&failing);
    EXPECT_THROW(dictionary->serialize(stream), std::runtime_error);
}

}  // namespace
}  // namespace zyn::nlp::testing
