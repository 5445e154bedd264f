// Dictionary images against their source: every word path with its flags and score, every
// shortcut, every n-gram of every length with its score and every inner record, and the
// frequency tables, compared with what a save and a load of the source dictionary leave in a
// trie; then the way back (materialize, save) and the bytes of a second build.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "image_fixture.hpp"

namespace zyn::nlp::testing {
namespace {

using Node = DictionaryImage::Node;

// The image's node for `clusters`, found with findChild (by key) and findChildById (by the key
// id keyIdOf gives); both must agree. none when a cluster has no child.
Node findWord(const DictionaryImage& image, const UniString& clusters) {
    Node byKey = DictionaryImage::root;
    Node byId = DictionaryImage::root;
    for (const std::string& cluster : clusters) {
        byKey = image.findChild(byKey, cluster);
        const int32_t id = image.keyIdOf(cluster);
        byId = id < 0 ? DictionaryImage::none : image.findChildById(byId, static_cast<uint16_t>(id));
        EXPECT_EQ(byKey, byId);
        if (byKey == DictionaryImage::none) return DictionaryImage::none;
    }
    return byKey;
}

// Checks `image` against `oracle` (a dictionary as a save and a load leave it) through the
// listing of both, through the accessors a search uses (unless `listingOnly`), and through the
// deep check.
void expectImageHolds(const DictionaryImage& image, LatinDictionary& oracle, bool listingOnly = false) {
    EXPECT_NO_THROW(verifyDictionaryImage(image));
    EXPECT_EQ(imageContentOf(image), trieContentOf(oracle));
    EXPECT_EQ(image.scoreSums(), oracle.scoreSums);
    EXPECT_EQ(image.entryCounts(), oracle.entryCounts);
    if (listingOnly) return;

    // Words: found by their clusters, with their flags and score; every node on the way has a
    // bound that covers the score (each record counting at least 1).
    uint64_t words = 0;
    algorithms::words::forEachWord(oracle.root.get(), oracle.id,
                                   [&](std::span<const std::string> word, TrieNode<>*, WordEntryProperties* properties) {
                                       ++words;
                                       const UniString clusters(word.begin(), word.end());
                                       const Node node = findWord(image, clusters);
                                       ASSERT_NE(node, DictionaryImage::none);
                                       EXPECT_TRUE(image.hasWord(node));
                                       EXPECT_EQ(image.wordScore(node), properties->absoluteScore);
                                       EXPECT_EQ(image.isPossiblyOffensive(node), properties->isPossiblyOffensive);
                                       EXPECT_EQ(image.isHidden(node), properties->isHidden);
                                       Node at = DictionaryImage::root;
                                       const uint64_t needed = std::max<int64_t>(1, properties->absoluteScore);
                                       for (const std::string& cluster : clusters) {
                                           at = image.findChild(at, cluster);
                                           EXPECT_GE(image.scoreBound(at), needed);
                                       }
                                   });
    EXPECT_EQ(image.wordCount(), words);

    uint64_t shortcuts = 0;
    algorithms::shortcuts::forEachShortcut(
        oracle.root.get(), oracle.id, [&](std::span<const std::string> text, TrieNode<>*, ShortcutEntryProperties* shortcut) {
            ++shortcuts;
            const Node node = findWord(image, UniString(text.begin(), text.end()));
            ASSERT_NE(node, DictionaryImage::none);
            const std::string* expansion = image.shortcutExpansion(node);
            ASSERT_NE(expansion, nullptr);
            EXPECT_EQ(*expansion, shortcut->expansion);
        });
    EXPECT_EQ(image.shortcutCount(), shortcuts);

    // N-grams: the first word's table, then each next word's entry and its table.
    algorithms::ngrams::forEachNgram(
        oracle.root.get(), oracle.id, -1, -1,
        [&](std::span<const std::vector<std::string>> ngram, EntryType type, TrieNode<>*, NgramEntryProperties* properties) {
            ASSERT_EQ(static_cast<std::size_t>(type.value), ngram.size());
            const Node first = findWord(image, ngram[0]);
            ASSERT_NE(first, DictionaryImage::none);
            ASSERT_TRUE(image.hasContinuations(first));
            DictionaryImage::Table table = image.continuations(first);
            for (std::size_t w = 1; w < ngram.size(); ++w) {
                ASSERT_TRUE(table.valid());
                const Node word = findWord(image, ngram[w]);
                ASSERT_NE(word, DictionaryImage::none);
                const uint32_t index = table.find(word);
                ASSERT_LT(index, table.size());
                EXPECT_EQ(table.lowerBound(word), index);
                if (w + 1 == ngram.size()) {
                    EXPECT_NE(table[index].flags & image::entryNgram, 0u);
                    EXPECT_EQ(image.entryScore(table, index), properties->absoluteScore);
                } else {
                    table = image.entryTable(table[index]);
                }
            }
        });
}

// Builds the image of `source`, checks it against the reloaded source, and checks the way back:
// materialized into a fresh dictionary it holds the same, and its save builds the same bytes.
// `given` may stand for the reloaded source (a dictionary loaded from a file holds what a save
// and a load of it hold), saving the save.
void checkImageOf(LatinDictionary& source, bool listingOnly = false, LatinDictionary* given = nullptr) {
    std::unique_ptr<LatinDictionary> made = given == nullptr ? reloaded(source) : nullptr;
    LatinDictionary* const oracle = given == nullptr ? made.get() : given;
    const std::string bytes = buildDictionaryImage(source);
    const auto image = dictionaryImageFromBytes(bytes);
    expectImageHolds(*image, *oracle, listingOnly);

    LatinDictionary back(source.id);
    materializeDictionaryImage(*image, back);
    EXPECT_EQ(trieContentOf(back), imageContentOf(*image));
    EXPECT_EQ(back.scoreSums, oracle->scoreSums);
    EXPECT_EQ(back.entryCounts, oracle->entryCounts);
    EXPECT_TRUE(scoreBoundsTrusted(back.root.get()));
    // text -> image -> text -> image (the build saves and loads what it is given first)
    EXPECT_TRUE(sameBytes(buildDictionaryImage(back), bytes));
}

TEST(ImageOracle, HandMadeDictionaries) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", header},
        {"words only", header + "[words]\nhello\t5\nworld\t3\tp\nhelp\t0\th\nhe\t7\tph\n"},
        {"the example file", header + "[words]\nhello\t5\nworld\t3\tp\n[ngrams]\n1,2\t2\n[shortcuts]\nhw\thello world\n"},
        {"start tokens and trigrams",
         header + "[words]\nthe\t9\ncat\t4\nsat\t2\n[ngrams]\n-2,1\t5\n-2,-2,1\t3\n1,2\t4\n1,2,3\t1\n-2,1,2\t2\n"},
        {"control words as later words", header + "[words]\nend\t3\n[ngrams]\n1,-2\t2\n1,0\t1\n1,-31,-1\t1\n0,1\t4\n"},
        {"inner words without an n-gram of their own", header + "[words]\na\t1\nb\t1\nc\t1\n[ngrams]\n1,2,3\t6\n"},
        {"words sharing paths with n-gram words",
         header + "[words]\nab\t1\na\t2\nabc\t3\n[ngrams]\n2,1\t1\n1,3,2\t1\n3,3\t9\n"},
        {"multi-byte clusters and casing",
         header + "[words]\ncaf\xC3\xA9\t3\nCaf\xC3\xA9\t1\ncafe\xCC\x81\t2\n\xF0\x9F\x91\x8D\t8\n\xE6\x97\xA5\xE6\x9C\xAC\t4\n"
                  "[ngrams]\n1,4\t2\n4,5\t1\n"},
        {"scores beyond 32 bits and negative ones",
         header + "[words]\nbig\t4294967295\nbigger\t9223372036854775807\nedge\t4294967294\nlow\t-5\n"
                  "[ngrams]\n1,2\t4294967295\n2,1\t9000000000\n1,3\t4294967294\n3,4\t-2\n"},
        {"shortcuts on words and alone",
         header + "[words]\nbrb\t2\n[shortcuts]\nbrb\tbe right back\nomw\ton my way\n#\\nil\t\\e\n#\\sp\tspace\\x20\n"},
        {"escaped words", header + "[words]\n#\\#tag\t3\n#\\[sic]\t2\n#\\ lead\t1\n[ngrams]\n1,2\t1\n"},
        {"a repeated word", header + "[words]\nx\t1\nx\t5\th\ny\t2\n[ngrams]\n1,3\t3\n2,3\t4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = loaded(c.text, 1);
        checkImageOf(*source);
    }
}

// What a save drops is not in the image either: n-gram properties on a word's own node, an
// n-gram through a word this dictionary holds no word for, another dictionary's records in the
// same trie, pending reductions (applied).
TEST(ImageOracle, HoldsWhatASaveKeeps) {
    auto root = std::make_shared<TrieNode<>>();
    LatinDictionary other(0, root);
    loadText(other, header + "[words]\nhello\t50\nhelium\t2\nzebra\t1\n[ngrams]\n1,3\t7\n");
    LatinDictionary source(1, root);
    loadText(source, header + "[words]\nhello\t5\nhelp\t3\n[ngrams]\n1,2\t2\n2,1,2\t1\n[shortcuts]\nhe\thello\n");
    {
        const LibraryScoreWrites scope;
        // A single-word n-gram on a word's own node, and an n-gram through "zebra", which only
        // the other dictionary holds.
        UniString hello = clusters("hello");
        root->findOrNull(hello)->properties[1].ngramPropertiesOrCreate()->absoluteScore = 9;
        const std::vector<UniString> through = {clusters("help"), clusters("zebra")};
        algorithms::ngrams::insertNgram(root.get(), 1, through)->properties[1].ngramPropertiesOrCreate()->absoluteScore = 4;
    }
    source.pendingReductions[EntryType::word()] = 2;
    source.pendingReductions[EntryType::ngram(2)] = 5;

    const auto image = imageOf(source);
    const auto oracle = reloaded(source);
    expectImageHolds(*image, *oracle);
    EXPECT_EQ(image->findChild(DictionaryImage::root, "z"), DictionaryImage::none);
    const Node hello = findWord(*image, clusters("hello"));
    EXPECT_EQ(image->wordScore(hello), 3);
    EXPECT_EQ(image->wordScore(findWord(*image, clusters("help"))), 1);
    // The bigram (hello, help) of score 2 loses its reduction of 5: a save writes -3, a load 0.
    const auto table = image->continuations(hello);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(image->entryScore(table, 0), 0);
    checkImageOf(source);
}

TEST(ImageOracle, RandomDictionaries) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const DictionaryData data = randomDictionary(seed, 20 + seed * 10, seed * 12, seed % 7);
        // In a trie shared with another dictionary whose paths overlap.
        auto root = std::make_shared<TrieNode<>>();
        LatinDictionary neighbour(0, root);
        const DictionaryData other = randomDictionary(seed + 1000, 60, 40, 3);
        insertInto(neighbour, other, identityOrder(other));
        LatinDictionary source(static_cast<signed char>(1 + seed % 3), root);
        insertInto(source, data, identityOrder(data));
        checkImageOf(source);
    }
}

// The same content made in another order gives the same bytes.
TEST(ImageOracle, CreationOrderDoesNotChangeTheBytes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const DictionaryData data = randomDictionary(seed, 80, 120, 6);
        LatinDictionary first(1);
        insertInto(first, data, identityOrder(data));
        std::vector<std::size_t> shuffled = identityOrder(data);
        std::mt19937 rng(seed);
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        LatinDictionary second(1);
        insertInto(second, data, shuffled);
        // And as a file whose lines come in yet another order (a load of the first's save).
        const auto third = reloaded(second);
        const std::string bytes = buildDictionaryImage(first);
        EXPECT_TRUE(sameBytes(buildDictionaryImage(second), bytes));
        EXPECT_TRUE(sameBytes(buildDictionaryImage(*third), bytes));
    }
}

TEST(ImageOracle, BuildingLeavesTheSourceAsItWas) {
    auto source = loaded(header + "[words]\na\t3\nb\t2\n[ngrams]\n1,2\t1\n", 1);
    source->pendingReductions[EntryType::word()] = 1;
    const std::vector<std::string> before = trieContentOf(*source);
    const auto sums = source->scoreSums;
    buildDictionaryImage(*source);
    EXPECT_EQ(trieContentOf(*source), before);
    EXPECT_EQ(source->scoreSums, sums);
    EXPECT_EQ(source->pendingReductions.at(EntryType::word()), 1);
}

// The whole bundled dictionary, by its listing (the accessors are walked on the random ones:
// here that would only repeat them at length).
TEST(ImageOracle, BundledDictionary) {
    auto source = std::make_unique<LatinDictionary>(1);
    source->loadFromDisk(std::filesystem::path(ZYN_TEST_SOURCE_DIR) / "data" / "en" / "en-base.zyndic");
    checkImageOf(*source, true, source.get());
}

}  // namespace
}  // namespace zyn::nlp::testing
