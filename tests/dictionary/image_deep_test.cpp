// Images of very deep content, built, opened, checked and materialized on a thread with a small
// stack: a word of 100,000 clusters, n-grams through it, and an n-gram of thousands of words
// (a chain of tables as long). Nothing may recurse once per trie level or n-gram level.
#include <gtest/gtest.h>

#include "image_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

constexpr std::size_t kSmallStack = 256 * 1024;
constexpr std::size_t kWordClusters = 100'000;
constexpr std::size_t kNgramWords = 3'000;

TEST(ImageDeep, LongWordsAndLongNgramsOnASmallStack) {
    std::string deep;
    for (std::size_t i = 0; i < kWordClusters; ++i) deep += i % 2 == 0 ? 'a' : 'b';
    // Words 1 deep, 2 x, 3 y; n-grams through the deep word, and one of kNgramWords words.
    std::string text = header;
    text.append("[words]\n").append(deep).append("\t42\nx\t1\ny\t4294967296\n");
    text.append("[ngrams]\n1,2\t3\n2,1\t4\n1,1\t5\n-2,1\t6\n");
    for (std::size_t i = 0; i < kNgramWords; ++i) {
        if (i != 0) text.push_back(',');
        text.push_back(i % 2 == 0 ? '2' : '3');
    }
    text.append("\t7\n");

    bool checked = false;
    runOnSmallStack(kSmallStack, [&] {
        auto source = loaded(text, 1);
        const std::string bytes = buildDictionaryImage(*source);
        const auto image = dictionaryImageFromBytes(bytes);
        verifyDictionaryImage(*image);
        // (The listings of imageContentOf grow with the square of the n-gram's length: the
        // lookups below and the round trip at the end check the content instead.)
        EXPECT_EQ(image->entryCounts(), source->entryCounts);
        EXPECT_EQ(image->scoreSums(), source->scoreSums);

        // The deep word's node by its path, and the end of the long n-gram by its tables.
        DictionaryImage::Node node = DictionaryImage::root;
        for (std::size_t i = 0; i < kWordClusters && node != DictionaryImage::none; ++i) {
            node = image->findChild(node, i % 2 == 0 ? "a" : "b");
        }
        ASSERT_NE(node, DictionaryImage::none);
        EXPECT_EQ(image->wordScore(node), 42);
        const DictionaryImage::Node x = image->findChild(DictionaryImage::root, "x");
        const DictionaryImage::Node y = image->findChild(DictionaryImage::root, "y");
        DictionaryImage::Table table = image->continuations(x);
        for (std::size_t i = 1; i < kNgramWords; ++i) {
            ASSERT_TRUE(table.valid()) << i;
            const uint32_t index = table.find(i % 2 == 0 ? x : y);
            ASSERT_LT(index, table.size()) << i;
            if (i + 1 == kNgramWords) {
                EXPECT_EQ(image->entryScore(table, index), 7);
            } else {
                table = image->entryTable(table[index]);
            }
        }

        LatinDictionary back(1);
        materializeDictionaryImage(*image, back);
        EXPECT_EQ(back.entryCounts, source->entryCounts);
        EXPECT_TRUE(sameBytes(buildDictionaryImage(back), bytes));
        // The saved text of the materialized dictionary holds the source's content (its lines
        // come in the image's order of words, so the word ids of its n-gram lines differ).
        EXPECT_TRUE(sameBytes(buildDictionaryImage(*loaded(saved(back), 1)), bytes));
        checked = true;
    });
    EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace zyn::nlp::testing
