/*
 * Checks how break iterators are created, dropped and walked. One init call builds the sentence,
 * word and character iterators for a locale and reports through an ICU status; forEach then walks
 * the text last set on an iterator and hands each segment's bounds to a callback. Init has to
 * succeed before a text is set, because the iterators are null until then. The texts are named
 * variables, since an ICU iterator refers to its string instead of copying it.
 */
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unicode/unistr.h>

#include <zynkey/zynkey.hpp>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Segments = std::vector<std::pair<int, int>>;

// Collects half-open [start, end) ranges in the order forEach reports them; a null iterator gives
// an empty list.
Segments segmentsOf(icu::BreakIterator* iterator) {
    Segments out;
    zyn::icuext::forEach(iterator, [&](int start, int end) { out.emplace_back(start, end); });
    return out;
}

TEST(BreakIteratorCache, InitCreatesAllThreeAndResetEmpties) {
    zyn::icuext::BreakIteratorCache cache;
    EXPECT_EQ(cache.characterIterator, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale("de", "DE"), status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ASSERT_NE(cache.sentenceIterator, nullptr);
    ASSERT_NE(cache.wordIterator, nullptr);
    ASSERT_NE(cache.characterIterator, nullptr);

    const icu::UnicodeString text(u"Hi there. Bye.");
    cache.sentenceIterator->setText(text);
    // The space after a full stop belongs to the sentence before it, so "Hi there. " covers units
    // 0 to 10.
    EXPECT_THAT(segmentsOf(cache.sentenceIterator.get()), ElementsAre(std::pair(0, 10), std::pair(10, 14)));
    cache.wordIterator->setText(text);
    EXPECT_EQ(segmentsOf(cache.wordIterator.get()).size(), 7u);  // Hi, ' ', there, '.', ' ', Bye, '.'

    cache.reset();
    EXPECT_EQ(cache.sentenceIterator, nullptr);
    EXPECT_EQ(cache.wordIterator, nullptr);
    EXPECT_EQ(cache.characterIterator, nullptr);
}

TEST(BreakIteratorCache, AFailedStatusCreatesNothing) {
    zyn::icuext::BreakIteratorCache cache;
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    // The cache is full at this point, so the null checks below show that an init with a failed
    // status also drops the iterators of an earlier one.
    status = U_ILLEGAL_ARGUMENT_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    EXPECT_EQ(status, U_ILLEGAL_ARGUMENT_ERROR);
    EXPECT_EQ(cache.sentenceIterator, nullptr);
    EXPECT_EQ(cache.wordIterator, nullptr);
    EXPECT_EQ(cache.characterIterator, nullptr);
}

TEST(ForEach, WalksSegmentsInTextOrder) {
    zyn::icuext::BreakIteratorCache cache;
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu::BreakIterator* characters = cache.characterIterator.get();

    const icu::UnicodeString empty;
    characters->setText(empty);
    EXPECT_THAT(segmentsOf(characters), IsEmpty());

    const icu::UnicodeString ab(u"ab");
    characters->setText(ab);
    EXPECT_THAT(segmentsOf(characters), ElementsAre(std::pair(0, 1), std::pair(1, 2)));

    // UTF-16 offsets: e + U+0301 is one segment of two units.
    const icu::UnicodeString accented(u"e\u0301a");
    characters->setText(accented);
    EXPECT_THAT(segmentsOf(characters), ElementsAre(std::pair(0, 2), std::pair(2, 3)));

    EXPECT_THAT(segmentsOf(nullptr), IsEmpty());
}

TEST(ForEach, AnEmptyActionThrowsAtTheFirstSegment) {
    zyn::icuext::BreakIteratorCache cache;
    UErrorCode status = U_ZERO_ERROR;
    cache.init(icu::Locale::getRoot(), status);
    // The function is invoked only when there is a segment to report, so an empty text passes and
    // "ab" throws.
    const std::function<void(int, int)> none;
    const icu::UnicodeString empty;
    cache.characterIterator->setText(empty);
    EXPECT_NO_THROW(zyn::icuext::forEach(cache.characterIterator.get(), none));
    const icu::UnicodeString ab(u"ab");
    cache.characterIterator->setText(ab);
    EXPECT_THROW(zyn::icuext::forEach(cache.characterIterator.get(), none), std::bad_function_call);
}

}  // namespace
