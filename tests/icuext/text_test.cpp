/*
 * Exercises the handle that owns an ICU UText: opening it over several kinds of source, moving
 * through it, editing, cloning, moving ownership and closing. The handle reads the source's own
 * storage, so each source must outlive its use, and indexes count the source's native units: bytes
 * for UTF-8, 16-bit units for UTF-16. Operations that take a status do nothing once it holds a
 * failure, which lets several calls share one status.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <unicode/schriter.h>
#include <unicode/unistr.h>

#include <zynkey/zynkey.hpp>

namespace {

using zyn::icuext::Text;

TEST(Text, OpensUtf8AndWalksCodePoints) {
    const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, 😀
    UErrorCode status = U_ZERO_ERROR;
    Text t = Text::newUTF8(text, status);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_NE(t.ut, nullptr);
    // One byte for a, two for é and four for the emoji make 7, so the code points start at 0, 1
    // and 3.
    EXPECT_EQ(t.nativeLength(), 7);
    EXPECT_EQ(t.next32(), U'a');
    EXPECT_EQ(t.next32(), U'\u00E9');
    EXPECT_EQ(t.getNativeIndex(), 3);
    // Looks back without moving: the index is still 3, so current32 below reads the emoji.
    EXPECT_EQ(t.getPreviousNativeIndex(), 1);
    EXPECT_EQ(t.current32(), U'\U0001F600');
    EXPECT_EQ(t.next32(), U'\U0001F600');
    EXPECT_EQ(t.next32(), U_SENTINEL);
    EXPECT_EQ(t.previous32(), U'\U0001F600');
    EXPECT_EQ(t.char32At(1), U'\u00E9');
    EXPECT_EQ(t.next32From(0), U'a');
    EXPECT_EQ(t.previous32From(7), U'\U0001F600');
    t.setNativeIndex(0);
    EXPECT_TRUE(t.moveIndex32(2));
    EXPECT_EQ(t.getNativeIndex(), 3);
    // Only the emoji is left after index 3, so a move by five code points cannot be completed.
    EXPECT_FALSE(t.moveIndex32(5));
    EXPECT_FALSE(t.isWritable());
    EXPECT_FALSE(t.hasMetaData());
    EXPECT_FALSE(t.isLengthExpensive());

    // Reopening refills the same UText.
    UText* held = t.ut;
    // A named string, because the handle still reads these bytes after the open; the length -1
    // makes ICU stop at the terminating NUL.
    const std::string other = "xyz";
    t.openUTF8(other.c_str(), -1, status);
    EXPECT_EQ(t.ut, held);
    EXPECT_EQ(t.nativeLength(), 3);

    // ICU rejects the arguments and returns no UText: the handle keeps (and still owns) its own.
    t.openUTF8(nullptr, 5, status);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(t.ut, held);
    EXPECT_EQ(t.nativeLength(), 3);
}

TEST(Text, OpensEveryKindOfSource) {
    UErrorCode status = U_ZERO_ERROR;
    const char16_t units[] = u"h\u00E9!";
    Text uchars;
    uchars.openUChars(units, -1, status);
    EXPECT_EQ(uchars.nativeLength(), 3);

    // Whether the handle can write follows from the source: a mutable UnicodeString or a
    // Replaceable allows it, a const string does not.
    icu::UnicodeString writable(u"abc");
    Text unicodeString;
    unicodeString.openUnicodeString(writable, status);
    EXPECT_TRUE(unicodeString.isWritable());

    const icu::UnicodeString constant(u"abcd");
    Text constString;
    constString.openConstUnicodeString(constant, status);
    EXPECT_FALSE(constString.isWritable());
    EXPECT_EQ(constString.nativeLength(), 4);

    icu::StringCharacterIterator iterator(icu::UnicodeString(u"xy"));
    Text characterIterator;
    characterIterator.openCharacterIterator(iterator, status);
    EXPECT_EQ(characterIterator.next32(), U'x');

    icu::UnicodeString replaceableText(u"pq");
    Text replaceable;
    replaceable.openReplaceable(replaceableText, status);
    EXPECT_TRUE(replaceable.isWritable());
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
}

TEST(Text, ChangesAWritableText) {
    icu::UnicodeString text(u"hello");
    UErrorCode status = U_ZERO_ERROR;
    Text t;
    t.openUnicodeString(text, status);
    // The result is the change in length: one unit replaced by one gives 0.
    EXPECT_EQ(t.replace(0, 1, u"J", 1, status), 0);
    EXPECT_EQ(text, icu::UnicodeString(u"Jello"));
    t.copy(0, 2, 5, false, status);  // append "Je"
    EXPECT_EQ(text, icu::UnicodeString(u"JelloJe"));
    char16_t out[8] = {};
    EXPECT_EQ(t.extract(1, 4, out, 8, status), 3);
    EXPECT_EQ(std::u16string(out), u"ell");
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);

    // Freezing acts on the UText, not on the string beneath it; the replace that follows is
    // refused and leaves the string as it was.
    t.freeze();
    EXPECT_FALSE(t.isWritable());
    t.replace(0, 1, u"X", 1, status);
    EXPECT_EQ(status, U_NO_WRITE_PERMISSION);
    EXPECT_EQ(text, icu::UnicodeString(u"JelloJe"));
}

TEST(Text, AFailedStatusStopsEveryOperation) {
    UErrorCode status = U_ILLEGAL_ARGUMENT_ERROR;
    const std::string text = "abc";
    EXPECT_EQ(Text::newUTF8(text, status).ut, nullptr);
    Text t;
    t.openUTF8(text, status);
    EXPECT_EQ(t.ut, nullptr);

    // A second status gives t a text while the first keeps its failure, so the clone and extract
    // below are stopped by the status and not by an empty handle.
    UErrorCode ok = U_ZERO_ERROR;
    t.openUTF8(text, ok);
    ASSERT_NE(t.ut, nullptr);
    // clone with a failure already recorded: empty result, status unchanged.
    Text copy = t.clone(true, false, status);
    EXPECT_EQ(copy.ut, nullptr);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    // Zeroed so that out[0] can show that extract wrote nothing.
    char16_t out[4] = {};
    EXPECT_EQ(t.extract(0, 3, out, 4, status), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);

    // A warning does not stop an open.
    UErrorCode warning = U_USING_DEFAULT_WARNING;
    // ICU warnings are negative codes and count as success.
    Text warned = Text::newUTF8(text, warning);
    EXPECT_NE(warned.ut, nullptr);
}

TEST(Text, CloneMakesAnIndependentCopy) {
    const std::string text = "abc";
    UErrorCode status = U_ZERO_ERROR;
    Text t = Text::newUTF8(text, status);
    // Advances to index 1 before cloning; both clones take over this position, which is why the
    // deep one later reads b first.
    t.next32();
    Text shallow = t.clone(false, true, status);
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_NE(shallow.ut, nullptr);
    EXPECT_NE(shallow.ut, t.ut);
    EXPECT_TRUE(shallow == t) << "same storage, same index";
    shallow.next32();
    EXPECT_FALSE(shallow == t);

    Text deep = t.clone(true, false, status);
    ASSERT_NE(deep.ut, nullptr);
    // Equality compares storage and index, not characters, so equal content at an equal index is
    // not enough.
    EXPECT_FALSE(deep == t) << "a deep copy has storage of its own";
    t.close();
    EXPECT_EQ(deep.next32(), U'b');  // and outlives the original

    // No UText to copy: reported like a copy ICU cannot make.
    Text empty;
    status = U_ZERO_ERROR;
    EXPECT_EQ(empty.clone(false, true, status).ut, nullptr);
    EXPECT_EQ(status, U_UNSUPPORTED_ERROR);
}

TEST(Text, MovesAndSelfMove) {
    const std::string text = "ab";
    UErrorCode status = U_ZERO_ERROR;
    Text t = Text::newUTF8(text, status);
    UText* held = t.ut;
    Text& alias = t;
    // The alias makes this a self-move: closing the target before taking the source would destroy
    // the UText that has to survive.
    t = std::move(alias);
    EXPECT_EQ(t.ut, held);
    EXPECT_EQ(t.next32(), U'a');

    Text moved(std::move(t));
    EXPECT_EQ(moved.ut, held);
    EXPECT_EQ(t.ut, nullptr);  // NOLINT(bugprone-use-after-move)

    Text other = Text::newUTF8(text, status);
    other = std::move(moved);  // closes other's own UText first
    EXPECT_EQ(other.ut, held);
    EXPECT_EQ(moved.ut, nullptr);  // NOLINT(bugprone-use-after-move)
}

TEST(Text, AnEmptyHandleIsSafeToUse) {
    // With no UText behind it, reads give U_SENTINEL or 0, queries give false, and calls that take
    // a status report an illegal argument.
    Text t;
    UErrorCode status = U_ZERO_ERROR;
    EXPECT_EQ(t.next32(), U_SENTINEL);
    EXPECT_EQ(t.char32At(0), U_SENTINEL);
    EXPECT_EQ(t.nativeLength(), 0);
    EXPECT_FALSE(t.moveIndex32(1));
    EXPECT_FALSE(t.isWritable());
    // Two empty handles do not compare equal.
    EXPECT_FALSE(t == Text());
    t.freeze();
    t.setNativeIndex(3);
    char16_t out[2] = {};
    EXPECT_EQ(t.extract(0, 1, out, 2, status), 0);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    // setup would make ICU allocate a UText it could not close.
    status = U_ZERO_ERROR;
    t.setup(16, status);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(t.ut, nullptr);
    t.close();
    EXPECT_EQ(t.ut, nullptr);
}

TEST(Text, AdoptsAUText) {
    const std::string text = "q";
    UErrorCode status = U_ZERO_ERROR;
    // Given a null UText, ICU allocates one that somebody must close; nothing here does so by
    // hand, so that duty passes to the handle.
    Text t(utext_openUTF8(nullptr, text.data(), 1, &status));
    EXPECT_EQ(t.next32(), U'q');
}

}  // namespace
