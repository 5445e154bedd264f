// An image is the same file on every machine. fixtures/portable.zynimg was compiled on x86-64
// from fixtures/portable.zyndic (zynkey dict compile portable.zyndic portable.zynimg, again
// whenever the format changes on purpose): this machine must build the same bytes from the
// text, and map the committed file, check it and read from it what the text holds.
// scripts/test-aarch64.sh runs it under qemu, so an image made on one architecture is shown
// to map on the other.
#include <gtest/gtest.h>

#include "image_fixture.hpp"
#include "nlp/dictionary/image_layout.hpp"

namespace zyn::nlp::testing {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(ZYN_TEST_SOURCE_DIR) / "tests" / "dictionary" / "fixtures";

TEST(ImagePortability, TheCommittedImageIsWhatThisMachineBuildsAndMaps) {
    auto source = std::make_unique<LatinDictionary>(1);
    source->loadFromDisk(fixtures / "portable.zyndic");
    const std::string committed = readFile(fixtures / "portable.zynimg");
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(sameBytes(buildDictionaryImage(*source), committed));
    // The checksum is computed the same here as where the file was made.
    EXPECT_EQ(image::layout::imageChecksum(committed),
              image::layout::read64(reinterpret_cast<const unsigned char*>(committed.data()) + image::layout::checksumOffset));

    const auto image = openDictionaryImage(fixtures / "portable.zynimg");
    EXPECT_NO_THROW(verifyDictionaryImage(*image));
    EXPECT_EQ(imageContentOf(*image), trieContentOf(*reloaded(*source)));
    walkImage(*image);

    // A few answers read straight from the mapping: a score beyond 32 bits, a shortcut, the
    // four-word n-gram (and its score beyond 32 bits), the statistics.
    const auto word = [&](std::initializer_list<const char*> keys) {
        DictionaryImage::Node node = DictionaryImage::root;
        for (const char* key : keys) node = image->findChild(node, key);
        return node;
    };
    EXPECT_EQ(image->wordScore(word({"s", "a", "t"})), 4294967296);
    EXPECT_TRUE(image->isPossiblyOffensive(word({"c", "a", "t"})));
    EXPECT_TRUE(image->isHidden(word({"C", "a", "t"})));
    const std::string* expansion = image->shortcutExpansion(word({"b", "r", "b"}));
    ASSERT_NE(expansion, nullptr);
    EXPECT_EQ(*expansion, "be right back");
    DictionaryImage::Table table = image->continuations(word({"t", "h", "e"}));
    for (auto next : {word({"c", "a", "t"}), word({"s", "a", "t"})}) {
        const uint32_t index = table.find(next);
        ASSERT_LT(index, table.size());
        table = image->entryTable(table[index]);
    }
    const uint32_t last = table.find(word({"m", "a", "t"}));
    ASSERT_LT(last, table.size());
    EXPECT_EQ(image->entryScore(table, last), 4294967297);
    EXPECT_EQ(image->entryCounts().at(EntryType::ngram(4)), 1);
    EXPECT_EQ(image->scoreSums().at(EntryType::word()), 900 + 42 + 4294967296 + 3 + 12 + 7 + 5 + 4 + 2 + 1);

    // The key masks: the classes of the keys below a node, none below a control key.
    ASSERT_TRUE(image->hasKeyMasks());
    EXPECT_EQ(image->keyMask(word({"m", "a"})), image::keyClassBit("t"));
    EXPECT_EQ(image->keyMask(word({"c", "a"})),  // cat, café and café decomposed
              image::keyClassBit("t") | image::keyClassBit("f") | image::keyClassBit("e") | image::keyClassBit("\u00e9"));
    EXPECT_EQ(image->keyMask(word({"b", "r", "b"})), 0u);
    EXPECT_NE(image->keyMask(DictionaryImage::root) & image::keyClassBit("C"), 0u);
}

// fixtures/portable-without-masks.zynimg is the same text compiled before images had key
// masks: it still maps and checks, reads the same, and says that any key may lie below a node.
TEST(ImagePortability, AnImageWrittenBeforeKeyMasksStillMaps) {
    const auto older = openDictionaryImage(fixtures / "portable-without-masks.zynimg");
    EXPECT_NO_THROW(verifyDictionaryImage(*older));
    EXPECT_FALSE(older->hasKeyMasks());
    EXPECT_EQ(older->keyMask(DictionaryImage::root), image::unknownKeyMask);
    const auto current = openDictionaryImage(fixtures / "portable.zynimg");
    EXPECT_EQ(imageContentOf(*older), imageContentOf(*current));
    walkImage(*older);
}

}  // namespace
}  // namespace zyn::nlp::testing
