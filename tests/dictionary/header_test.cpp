// The file frame: header lines before the first section, their validation and messages.
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dictionary_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

// Feeds whole file texts to the loader and checks either the loaded result or the exact error
// message. A table of cases drives one parameterized test. Separate tests load several texts into
// one dictionary, to see what a bare or rejected header does to existing entries, and save a
// dictionary to compare the written header. The last test covers the string and list encoders on
// their own.
const std::string schema = Dictionary::supportedSchema;

struct HeaderCase {
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    std::string text;
    // Empty: the load succeeds and the word "a" is in the dictionary with score 1.
    std::string error;
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, LoadsOrRejects) {
    const HeaderCase& c = GetParam();
    LatinDictionary dictionary(0);
    if (c.error.empty()) {
        ASSERT_NO_THROW(loadText(dictionary, c.text));
        WordEntryProperties* a = wordOf(dictionary, "a");
        // Stops the test here on a missing word, since the next line dereferences the pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->absoluteScore, 1);
        // Holds for the case without header lines too: the dictionary then has the supported
        // schema and encoding anyway.
        EXPECT_EQ(dictionary.schema, schema);
        EXPECT_EQ(dictionary.encoding, "utf-8");
    } else {
        // Caught by hand because the message itself is compared, not just the exception type. FAIL
        // returns from the test when nothing is thrown.
        try {
            loadText(dictionary, c.text);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // A rejected header aborts before any content is read.
        EXPECT_TRUE(dictionary.root->children.empty());
    }
}

// A key counts only when the colon follows it directly and its case matches, so "#~encoding :" and
// "#~Schema:" are ignored. The value is everything after that first colon with outer blanks
// removed, which is why a URI keeps its own colons and "utf-8: really" is rejected as a whole.
// Values are compared with case, so "UTF-8" fails.
INSTANTIATE_TEST_SUITE_P(
    Frame, HeaderTest,
    ::testing::Values(
        HeaderCase{"NoHeader", "[words]\na\t1\n", ""},
        HeaderCase{"CanonicalHeader", header + "\n[words]\na\t1\n", ""},
        HeaderCase{"SchemaWithColonsInUri", "#~schema:" + schema + "\n[words]\na\t1\n", ""},
        HeaderCase{"SpacesAroundKeyAndValue", "  \t#~encoding:   utf-8  \t\n[words]\na\t1\n", ""},
        HeaderCase{"SpaceBeforeColonIsIgnored", "#~encoding : UTF-8\n#~schema :nonsense\n[words]\na\t1\n", ""},
        HeaderCase{"OtherKeysCommentsAndBlankLinesIgnored",
                   "# a comment: with a colon\n\n#~author: me\nno colon here\n#~Schema: wrong\n[words]\na\t1\n", ""},
        HeaderCase{"RepeatedValidHeader", header + header + "[words]\na\t1\n", ""},
        HeaderCase{"CrLfLineEnds", "#~schema: " + schema + "\r\n#~encoding: utf-8\r\n\r\n[words]\r\na\t1\r\n", ""},
        HeaderCase{"HeaderLineAfterSectionIsComment", "[words]\n#~schema: bogus\n#~encoding: latin-1\na\t1\n", ""},
        HeaderCase{"LastLineWithoutNewline", header + "[words]\na\t1", ""},
        // The first section line is the last line: the seek back to it must clear end-of-file.
        HeaderCase{"SectionLineIsLastLine", header + "[bogus]", "Encountered invalid section name!"},
        HeaderCase{"EncodingInCapitals", "#~encoding: UTF-8\n[words]\na\t1\n", "Invalid or unsupported encoding: 'UTF-8'"},
        HeaderCase{"EmptySchema", "#~schema:\n[words]\na\t1\n", "Invalid or unsupported schema: ''"},
        HeaderCase{"EmptySchemaWithSpaces", "#~schema:   \n[words]\na\t1\n", "Invalid or unsupported schema: ''"},
        HeaderCase{"OtherSchemaVersion", "#~schema: https://schemas.zynkey.org/nlp/v0~draft2/zyndic.txt\n",
                   "Invalid or unsupported schema: 'https://schemas.zynkey.org/nlp/v0~draft2/zyndic.txt'"},
        HeaderCase{"RelativeSchema", "#~schema: /nlp/v0~draft1/zyndic.txt\n[words]\na\t1\n",
                   "Invalid or unsupported schema: '/nlp/v0~draft1/zyndic.txt'"},
        HeaderCase{"ValueKeepsLaterColons", "#~encoding: utf-8: really\n[words]\na\t1\n",
                   "Invalid or unsupported encoding: 'utf-8: really'"},
        HeaderCase{"SchemaKeyDirectlyFollowedByText", "#~schema:x:y\n", "Invalid or unsupported schema: 'x:y'"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(HeaderTest, HeaderOnlyGivesNoContentAndKeepsEntries) {
    LatinDictionary dictionary(0);
    loadText(dictionary, "[words]\nkept\t4\n");
    // Loading adds to what the dictionary already holds, so a text without sections must leave
    // "kept" at 4.
    loadText(dictionary, header);
    loadText(dictionary, header.substr(0, header.size() - 1));  // no newline at the very end
    ASSERT_NE(wordOf(dictionary, "kept"), nullptr);
    EXPECT_EQ(wordOf(dictionary, "kept")->absoluteScore, 4);
}

TEST(HeaderTest, RejectedHeaderLeavesEntriesUntouched) {
    LatinDictionary dictionary(0);
    loadText(dictionary, "[words]\nkept\t4\n");
    // The text after the bad line would set "kept" to 9 and add "new", so either change would show
    // that content was read despite the rejected header.
    EXPECT_THROW(loadText(dictionary, "#~encoding: ascii\n[words]\nkept\t9\nnew\t1\n"), std::runtime_error);
    EXPECT_EQ(wordOf(dictionary, "kept")->absoluteScore, 4);
    EXPECT_EQ(wordOf(dictionary, "new"), nullptr);
}

TEST(HeaderTest, WrittenHeaderIsCanonicalAndReadsBack) {
    // Differs from the canonical form by the outer blanks and the missing space after each colon,
    // so the save cannot pass by repeating the input lines.
    auto dictionary = loaded("  #~schema:" + schema + "  \n#~encoding:utf-8\n[words]\n");
    const std::string text = saved(*dictionary);
    // Only the beginning is compared, because the sections follow the header.
    EXPECT_TRUE(text.starts_with(header)) << text;
    auto again = loaded(text);
    EXPECT_EQ(again->schema, schema);
    EXPECT_EQ(again->encoding, "utf-8");
}

TEST(SerializationHelpersTest, EncodesStringsAndListsWithoutEscaping) {
    using namespace dictionary_serialization_helpers;
    // The inner quote is kept as it is, so three characters become five. Such text cannot be split
    // reliably at its quotes.
    EXPECT_EQ(encodeString(std::string("a\"b")), "\"a\"b\"");
    EXPECT_EQ(encodeString(std::string("\\\n")), "\"\\\n\"");
    EXPECT_EQ(encodeList({"a", "b", "c"}), "[\"a\",\"b\",\"c\"]");
    // Three quoted letters take 9 characters, two commas 2 and the brackets 2, which leaves no
    // room for spaces or a trailing comma.
    EXPECT_EQ(encodeList({"a", "b", "c"}).size(), 13u);
    EXPECT_EQ(encodeList({}), "[]");
    // A list with one empty string still shows its pair of quotes and so differs from the empty
    // list.
    EXPECT_EQ(encodeList({""}), "[\"\"]");
}

}  // namespace
}  // namespace zyn::nlp::testing
