/*
 * Checks the string functions against exact bytes: splitting text into grapheme clusters and
 * joining it again, comparing cluster sequences, casing, trimming, splitting at delimiters and
 * repeating. The tests are mostly tables whose rows name an input and its full expected result.
 * toUniString is first checked against literal clusters and then serves as the reference for
 * forEachCluster and toUniStringAtMost. Several output arguments start out holding "stale", so a
 * function that appends to its output instead of replacing it fails.
 */
#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zynkey/zynkey.hpp>

namespace {

using ::testing::ElementsAreArray;
using Strings = std::vector<std::string>;

// Because the result vector is not empty at the start, each test that goes through this helper
// also checks that toUniString discards earlier contents, even for an empty text.
zyn::UniString clusters(const std::string& text) {
    zyn::UniString out{"stale"};
    zyn::str::toUniString(text, out, "");
    return out;
}

struct SegmentationCase {
    const char* what;
    // A std::string rather than a C string, so that a row can carry an embedded NUL by giving its
    // length.
    std::string text;
    Strings expected;
};

TEST(ToUniString, SplitsIntoExtendedGraphemeClusters) {
    // Some literals are written in two pieces because a hex escape takes in every hex digit that
    // follows: "\x81" directly followed by a, b or e would be read as one longer escape.
    const std::vector<SegmentationCase> cases = {
        {"empty", "", {}},
        {"ascii", "abc", {"a", "b", "c"}},
        {"CR LF is one cluster", "a\r\nb", {"a", "\r\n", "b"}},
        {"LF CR are two", "\n\r", {"\n", "\r"}},
        {"combining acute", "e\xCC\x81" "a", {"e\xCC\x81", "a"}},
        {"two combining marks", "a\xCC\x81\xCC\xA3" "b", {"a\xCC\x81\xCC\xA3", "b"}},
        {"leading combining mark", "\xCC\x81" "a", {"\xCC\x81", "a"}},
        {"regional indicator pair (DE)", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"}},
        {"three regional indicators pair from the start",
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB",
         {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xAB"}},
        {"emoji ZWJ family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7" "x",
         {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "x"}},
        {"emoji with skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}},
        {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", {"1\xEF\xB8\x8F\xE2\x83\xA3"}},
        {"Hangul syllable from jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", {"\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"}},
        {"embedded NUL", std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}},
        {"tab and space", "a\t b", {"a", "\t", " ", "b"}},
    };
    for (const SegmentationCase& c : cases) {
        EXPECT_THAT(clusters(c.text), ElementsAreArray(c.expected)) << c.what;
    }
}

// Where ill-formed bytes are cut is left open here. The rule checked is that no byte is lost,
// added or replaced, and that a text with bytes gives at least one cluster.
TEST(ToUniString, JoinsBackByteForByteEvenWhenIllFormed) {
    const Strings texts = {
        "caf\xC3\xA9",
        "\xFF\xFE",                   // bytes that never occur in UTF-8
        "a\xC3",                      // truncated sequence at the end
        "\xC3" "a",                   // lead byte without its trail
        "\xE2\x82",                   // truncated three-byte sequence
        "\xED\xA0\x80",               // an encoded surrogate
        "\xC0\x80",                   // overlong NUL (modified UTF-8)
        "\xF4\x90\x80\x80",           // above U+10FFFF
        "e\xCC\x81\x80\x80z",         // stray trail bytes after a cluster
        std::string("\0\xCC\x81", 3),
    };
    for (const std::string& text : texts) {
        const zyn::UniString word = clusters(text);
        EXPECT_FALSE(word.empty()) << testing::PrintToString(text);
        std::string joined = "stale";
        zyn::str::toStdString(word, joined);
        EXPECT_EQ(joined, text);
    }
}

TEST(ToUniString, KeepsElementsInRangeOfTheText) {
    // A long word with a mixed prefix forces the ICU path over many clusters.
    std::string text = "\xC3\xA9";
    // Adds 2000 one-byte clusters after the two-byte é, so the text has 2002 bytes but 2001
    // clusters; a count of bytes would be off by one.
    for (int i = 0; i < 1000; ++i) text += "ab";
    const zyn::UniString word = clusters(text);
    // An ASSERT, since front() and back() below are undefined on an empty vector.
    ASSERT_EQ(word.size(), 2001u);
    EXPECT_EQ(word.front(), "\xC3\xA9");
    EXPECT_EQ(word.back(), "b");
}

// forEachCluster and toUniStringAtMost split exactly as toUniString does, printable ASCII
// (which toUniString takes a shortcut for) included, and stop where they are told to.
TEST(ClusterWalks, SplitAsToUniStringAndStopEarly) {
    // The ill-formed row needs its length of 15 (3 + 2 + 6 + 1 + 3) to reach past the NUL. The
    // last row is a single cluster of 81 bytes, one letter and 40 two-byte marks, which shows that
    // limits count clusters and not bytes.
    const std::vector<std::string> texts = {
        "",
        "plain ascii",
        "e\xCC\x81t\xC3\xA9",
        "a\r\nb",
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok",
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",  // two flags
        std::string("ill\xFF\xC3" "formed\0nul", 15),
        "a" + zyn::str::repeat("\xCC\x81", 40),
    };
    for (const std::string& text : texts) {
        zyn::UniString expected;
        zyn::str::toUniString(text, expected, "");
        zyn::UniString visited;
        // The walk returns true only if the visitor never asked to stop, which includes a text
        // without clusters, where it is not called at all.
        EXPECT_TRUE(zyn::str::forEachCluster(text, "", [&](std::string_view cluster) {
            visited.emplace_back(cluster);
            return true;
        }));
        EXPECT_EQ(visited, expected) << text;

        // The limits lie on both sides of the boundary: a text of exactly `limit` clusters still
        // fits, and limit 0 fits only the empty text.
        for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{3}, expected.size(), expected.size() + 1}) {
            zyn::UniString bounded = {"stale"};
            const bool within = zyn::str::toUniStringAtMost(text, limit, bounded, "");
            EXPECT_EQ(within, expected.size() <= limit) << text << " limit " << limit;
            // Going over the limit leaves the output empty, not cut to the first `limit` clusters,
            // and the stale entry is gone in both outcomes.
            EXPECT_EQ(bounded, within ? expected : zyn::UniString{}) << text << " limit " << limit;
        }

        std::size_t calls = 0;
        // The visitor accepts the first cluster and refuses the second. The two flags are exactly
        // two clusters, so the walk is refused at the last one and reports false although nothing
        // was left to visit.
        const bool complete = zyn::str::forEachCluster(text, "", [&](std::string_view) { return ++calls < 2; });
        EXPECT_EQ(complete, expected.size() < 2) << text;
        EXPECT_EQ(calls, std::min<std::size_t>(expected.size(), 2)) << text;
    }
}

// A visitor that throws (or an empty one: std::bad_function_call) ends the walk with its
// exception, and the walk closes its text and detaches it from the thread's cached iterator on
// the way out (the sanitizer stage reports a leak otherwise): the next walk splits as before.
TEST(ClusterWalks, AVisitorThatThrowsLeavesNothingBehind) {
    struct Stop {};
    // Repeating the sequence makes later throwing walks start from the state that earlier ones
    // left, not just from a fresh thread.
    for (int round = 0; round < 3; ++round) {
        {
            // The text lives only in this inner block, so it is destroyed before the walk below;
            // an iterator still attached to it would then refer to freed storage.
            const std::string text = "e\xCC\x81t\xC3\xA9 " + std::to_string(round);
            // The return type is spelled out because a body that only throws would be deduced as
            // void, which does not fit a visitor returning bool.
            EXPECT_THROW(zyn::str::forEachCluster(text, "", [](std::string_view) -> bool { throw Stop{}; }), Stop);
            EXPECT_THROW(zyn::str::forEachCluster(text, "", std::function<bool(std::string_view)>()),
                         std::bad_function_call);
        }
        zyn::UniString visited;
        EXPECT_TRUE(zyn::str::forEachCluster("n\xC3\xA4he", "", [&](std::string_view cluster) {
            visited.emplace_back(cluster);
            return true;
        }));
        EXPECT_EQ(visited, (zyn::UniString{"n", "\xC3\xA4", "h", "e"}));
    }
}

// Both functions compare whole elements. The bytes of {"ab"} equal those of {"a", "b"}, yet the
// two are neither equal nor prefixes of each other, because the first elements "ab" and "a"
// differ.
TEST(CompareAndStartsWith, WorkClusterByCluster) {
    const zyn::UniString empty;
    const zyn::UniString ab = {"a", "b"};
    const zyn::UniString abc = {"a", "b", "c"};
    const zyn::UniString joined = {"ab"};
    EXPECT_TRUE(zyn::str::compare(empty, empty));
    EXPECT_TRUE(zyn::str::compare(ab, zyn::UniString{"a", "b"}));
    EXPECT_FALSE(zyn::str::compare(ab, abc));
    EXPECT_FALSE(zyn::str::compare(ab, joined)) << "same bytes, other clusters";
    EXPECT_TRUE(zyn::str::startsWith(abc, ab));
    EXPECT_TRUE(zyn::str::startsWith(abc, empty));
    EXPECT_TRUE(zyn::str::startsWith(empty, empty));
    EXPECT_TRUE(zyn::str::startsWith(ab, ab));
    EXPECT_FALSE(zyn::str::startsWith(ab, abc)) << "prefix longer than the word";
    EXPECT_FALSE(zyn::str::startsWith(abc, joined));
    // A span lets the caller test for a prefix at a later position without copying: from index 1
    // the word is b, c.
    EXPECT_TRUE(zyn::str::startsWith(std::span<const std::string>(abc).subspan(1), zyn::UniString{"b"}));
}

struct CasingCase {
    const char* what;
    void (*function)(std::string&);
    std::string input;
    std::string expected;
};

TEST(Casing, FollowsIcuRootMappings) {
    const std::vector<CasingCase> cases = {
        {"upper sharp s", zyn::str::uppercase, "stra\xC3\x9F" "e", "STRASSE"},
        {"upper i is not Turkish", zyn::str::uppercase, "i", "I"},
        {"upper ascii", zyn::str::uppercase, "Hello, World 42", "HELLO, WORLD 42"},
        {"upper accented", zyn::str::uppercase, "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
        {"lower capital I is not Turkish", zyn::str::lowercase, "I", "i"},
        {"lower dotted capital I", zyn::str::lowercase, "\xC4\xB0", "i\xCC\x87"},
        {"lower Greek final sigma", zyn::str::lowercase, "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},
        {"lower ascii", zyn::str::lowercase, "MiXeD", "mixed"},
        {"lower empty", zyn::str::lowercase, "", ""},
        {"title two words", zyn::str::titlecase, "hello world", "Hello World"},
        {"title lowers the rest", zyn::str::titlecase, "hELLO wORLD", "Hello World"},
        {"title Dutch ij is root", zyn::str::titlecase, "ijssel", "Ijssel"},
        {"title empty", zyn::str::titlecase, "", ""},
        {"upper stops at NUL", zyn::str::uppercase, std::string("ab\0cd", 5), "AB"},
        {"lower stops at NUL", zyn::str::lowercase, std::string("AB\0CD", 5), "ab"},
        {"title stops at NUL", zyn::str::titlecase, std::string("ab\0cd", 5), "Ab"},
        {"leading NUL empties", zyn::str::uppercase, std::string("\0x", 2), ""},
        {"ill-formed bytes are carried through", zyn::str::lowercase, "A\xFF", "a\xFF"},
    };
    for (const CasingCase& c : cases) {
        // The casing functions edit their argument in place, so each row works on a copy.
        std::string text = c.input;
        c.function(text);
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(Casing, AnEmptyFunctionThrowsOnlyWhenCalled) {
    // UCaseMap is not const in this signature because ICU's title-casing function takes a mutable
    // map.
    const std::function<int(UCaseMap*, char*, int, const char*, int, UErrorCode*)> none;
    std::string empty;
    // An empty string is finished without calling the mapping function, so a missing one goes
    // unnoticed until there is text to map.
    EXPECT_NO_THROW(zyn::str::applyCasemap(empty, none));
    std::string text = "a";
    EXPECT_THROW(zyn::str::applyCasemap(text, none), std::bad_function_call);
}

TEST(Whitespace, ExactlyTenBytes) {
    std::vector<int> whitespace;
    // The counter is an int so that it can reach 256 and end the loop. The cast also covers bytes
    // from 0x80 up, which are negative where char is signed and must not count as whitespace.
    for (int b = 0; b < 256; ++b) {
        if (zyn::str::is_whitespace(static_cast<char>(b))) whitespace.push_back(b);
    }
    EXPECT_THAT(whitespace, ElementsAreArray({0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20}));
}

TEST(Trim, RemovesWhitespaceBytesAtBothEnds) {
    // Trimming looks at single bytes: " \xC2\xA0 " loses its two spaces but keeps both bytes of
    // the no-break space. NUL is not whitespace, so it stays at either end.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\n\v\f\r\x1C\x1D\x1E\x1F", ""},
        {"\t a b \r\n", "a b"},
        {"\x1F" "word" "\x1C", "word"},
        {"\xC2\xA0word\xC2\xA0", "\xC2\xA0word\xC2\xA0"},  // no-break space is kept
        {" \xC2\xA0 ", "\xC2\xA0"},
        {std::string("\0a\0", 3), std::string("\0a\0", 3)},
        {"x", "x"},
    };
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        zyn::str::trim(text);
        EXPECT_EQ(text, expected) << testing::PrintToString(input);
    }
}

struct SplitCase {
    std::string text;
    std::string delimiter;  // one byte: the char form; longer: the text form
    // Zero means no limit. Otherwise it caps the delimiters used, not the elements: with 1, "key:
    // value: more" gives two elements and the second keeps its colon.
    std::size_t maxSplits;
    Strings expected;
};

TEST(Split, OneElementMoreThanDelimitersUsed) {
    // Matches are taken from the left without overlap, so "a:::b" at "::" uses the first two
    // colons and leaves ":b". Empty pieces are kept, and even an empty text gives one empty
    // element.
    const std::vector<SplitCase> cases = {
        {"a,b,", ",", 0, {"a", "b", ""}},
        {"", ",", 0, {""}},
        {"abc", ",", 0, {"abc"}},
        {",", ",", 0, {"", ""}},
        {",,a", ",", 0, {"", "", "a"}},
        {"key: value: more", ":", 1, {"key", " value: more"}},
        {"a\tb\tc\td", "\t", 2, {"a", "b", "c\td"}},
        {"a,b", ",", 5, {"a", "b"}},
        {"a,", ",", 1, {"a", ""}},
        {"a::b::", "::", 0, {"a", "b", ""}},
        {"", "::", 0, {""}},
        {"::", "::", 0, {"", ""}},
        {"a:b", "::", 0, {"a:b"}},
        {"a:::b", "::", 0, {"a", ":b"}},
        {"k => v => w", " => ", 1, {"k", "v => w"}},
    };
    for (const SplitCase& c : cases) {
        Strings out{"stale"};
        if (c.delimiter.size() == 1) {
            zyn::str::split(c.text, c.delimiter[0], out, c.maxSplits);
        } else {
            zyn::str::split(c.text, c.delimiter, out, c.maxSplits);
        }
        EXPECT_THAT(out, ElementsAreArray(c.expected)) << c.text << " at " << c.delimiter << " max " << c.maxSplits;
        // The text form with a one-byte text gives the same.
        Strings viaText;
        // This output starts empty while the other held a stale entry, so equality also shows that
        // earlier contents do not matter.
        zyn::str::split(c.text, c.delimiter, viaText, c.maxSplits);
        EXPECT_EQ(viaText, out);
    }
}

TEST(Split, AnEmptyTextDelimiterIsRefused) {
    Strings out{"kept"};
    // The refusal has to come before the output is cleared, since the caller's vector must still
    // hold "kept" afterwards.
    EXPECT_THROW(zyn::str::split("abc", std::string(), out, 0), std::invalid_argument);
    EXPECT_THAT(out, ElementsAreArray({"kept"}));
}

TEST(Repeat, ConcatenatesCopies) {
    EXPECT_EQ(zyn::str::repeat("ab", 3), "ababab");
    EXPECT_EQ(zyn::str::repeat("ab", 0), "");
    // A large count of an empty text still gives an empty result, as the length is the product 0 *
    // 1000.
    EXPECT_EQ(zyn::str::repeat("", 1000), "");
    EXPECT_EQ(zyn::str::repeat("\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

}  // namespace
