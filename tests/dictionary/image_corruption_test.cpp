// Damaged and hostile images: truncated at every section boundary and at random points, a byte
// changed anywhere, another format version or byte order, a bad section table, small sections
// that break their rules (with the checksum made to match, as a hostile file would), and deep
// structure made nonsense past the checksum. Each gives a clean error naming the file, or, past
// the open, answers that stay inside the image (the ASan stage runs these too).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "image_fixture.hpp"
#include "nlp/dictionary/image_layout.hpp"

namespace zyn::nlp::testing {
namespace {

namespace layout = image::layout;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every section non-empty: words (one score beyond 32 bits), n-grams of two and three words (one
// score beyond 32 bits), shortcuts.
std::string sampleImage() {
    auto source = loaded(header +
                             "[words]\nthe\t90\ncat\t4294967296\nsat\t2\tp\nmat\t1\th\n"
                             "[ngrams]\n-2,1\t5\n1,2\t4294967297\n1,2,3\t3\n2,3\t2\n"
                             "[shortcuts]\nbrb\tbe right back\n",
                         1);
    return buildDictionaryImage(*source);
}

struct Section {
    std::size_t entry;  // offset of its section table entry
    uint64_t offset;
    uint64_t size;
};

Section sectionOf(const std::string& bytes, uint32_t kind) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint32_t count = layout::read32(data + layout::sectionCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = layout::sectionTableOffset + i * layout::sectionEntrySize;
        if (layout::read32(data + entry) == kind) return {entry, layout::read64(data + entry + 8), layout::read64(data + entry + 16)};
    }
    ADD_FAILURE() << "no section " << kind;
    return {};
}

// Makes the checksum match the bytes again, as a hostile file would.
void reseal(std::string& bytes) { layout::set64(bytes, layout::checksumOffset, layout::imageChecksum(bytes)); }

// The message of the error opening `bytes` throws; empty when it opens.
std::string openError(const std::string& bytes, bool verifyChecksum = true) {
    try {
        dictionaryImageFromBytes(bytes, verifyChecksum);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(ImageCorruption, TheSampleIsSound) {
    const std::string bytes = sampleImage();
    EXPECT_EQ(openError(bytes), "");
    EXPECT_NO_THROW(verifyDictionaryImage(*dictionaryImageFromBytes(bytes)));
    for (uint32_t kind = layout::firstKind; kind <= layout::lastKind; ++kind) {
        EXPECT_GT(sectionOf(bytes, kind).size, 0u) << kind;
    }
}

TEST(ImageCorruption, TruncatedAtEverySectionBoundaryAndAtRandomPoints) {
    const std::string bytes = sampleImage();
    std::vector<std::size_t> cuts = {0, 1, 7, 8, 23, 24, 39, 40, layout::sectionTableOffset + layout::sectionEntrySize,
                                     bytes.size() - 1};
    for (uint32_t kind = layout::firstKind; kind <= layout::lastKind; ++kind) {
        const Section section = sectionOf(bytes, kind);
        cuts.push_back(section.offset);
        cuts.push_back(section.offset + section.size / 2);
        cuts.push_back(section.offset + section.size);
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) cuts.push_back(std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng));
    for (const std::size_t cut : cuts) {
        if (cut >= bytes.size()) continue;
        SCOPED_TRACE(cut);
        const std::string error = openError(bytes.substr(0, cut));
        EXPECT_THAT(error, StartsWith("Not a valid dictionary image: "));
        if (cut >= layout::fixedHeaderSize) {
            EXPECT_THAT(error, HasSubstr("truncated"));
        }
        // Without the checksum the same: the size is checked before anything else.
        EXPECT_EQ(openError(bytes.substr(0, cut), false), error);
    }
    // Through a file, the message names it.
    ScratchFolder dir;
    const auto path = dir.path() / "cut.zynimg";
    writeFile(path, bytes.substr(0, bytes.size() / 2));
    try {
        openDictionaryImage(path);
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), fmt::format("Not a valid dictionary image '{}': truncated: the file has {} of its {} bytes",
                                                         path.string(), bytes.size() / 2, bytes.size()));
    }
    // And bytes after the end.
    EXPECT_THAT(openError(bytes + std::string(8, '\0')), HasSubstr("its header says"));
}

// Any changed byte fails the open: the checksum covers everything after its own field, and the
// fields before it are each checked.
TEST(ImageCorruption, AChangedByteAnywhereFailsTheOpen) {
    const std::string bytes = sampleImage();
    std::mt19937 rng(11);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        const std::string error = openError(damaged);
        ASSERT_THAT(error, StartsWith("Not a valid dictionary image: ")) << at;
        // The file size is compared with the file before the checksum (a truncated file says so).
        if (at >= layout::checksumOffset && (at < layout::fileSizeOffset || at >= layout::headerSizeOffset)) {
            EXPECT_THAT(error, HasSubstr("checksum mismatch")) << at;
        }
    }
    // A swapped pair of 8-byte words in the nodes, and a byte value changed at random.
    const Section nodes = sectionOf(bytes, layout::nodes);
    std::string swapped = bytes;
    std::swap_ranges(swapped.begin() + static_cast<std::ptrdiff_t>(nodes.offset),
                     swapped.begin() + static_cast<std::ptrdiff_t>(nodes.offset + 8),
                     swapped.begin() + static_cast<std::ptrdiff_t>(nodes.offset + 16));
    EXPECT_THAT(openError(swapped), HasSubstr("checksum mismatch"));
    for (int i = 0; i < 100; ++i) {
        std::string damaged = bytes;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(layout::checksumStart, bytes.size() - 1)(rng);
        damaged[at] = static_cast<char>(damaged[at] + 1 + static_cast<int>(rng() % 255));
        EXPECT_THAT(openError(damaged), HasSubstr("checksum mismatch")) << at;
    }
}

TEST(ImageCorruption, OtherVersionAndByteOrder) {
    const std::string bytes = sampleImage();
    std::string newer = bytes;
    layout::set32(newer, layout::versionOffset, 2);
    EXPECT_EQ(openError(newer), "Not a valid dictionary image: format version 2 is not supported (this library reads version 1)");
    std::string bigEndian = bytes;
    bigEndian.replace(layout::byteOrderOffset, 4, std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(openError(bigEndian), "Not a valid dictionary image: it was written in the other byte order (big-endian)");
    std::string odd = bytes;
    layout::set32(odd, layout::byteOrderOffset, 0x12345678);
    EXPECT_THAT(openError(odd), HasSubstr("byte-order mark"));
    std::string text = bytes;
    text[1] = 'z';
    EXPECT_EQ(openError(text), "Not a valid dictionary image: the file does not begin with the image magic");
}

// The section table and the small sections, broken with the checksum made to match.
TEST(ImageCorruption, BadSectionTablesAndSmallSections) {
    const std::string good = sampleImage();
    const auto entryOf = [&](uint32_t kind) { return sectionOf(good, kind).entry; };
    const auto at = [&](uint32_t kind) { return static_cast<std::size_t>(sectionOf(good, kind).offset); };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* error;
    } cases[] = {
        {"a huge section count", [](std::string& b) { layout::set32(b, layout::sectionCountOffset, 1000000); },
         "its section table has 1000000 entries"},
        {"a header size past the file", [](std::string& b) { layout::set32(b, layout::headerSizeOffset, 0xFFFFFFF8u); },
         "does not fit"},
        {"a header size that is not aligned", [](std::string& b) { layout::set32(b, layout::headerSizeOffset, 260); },
         "does not fit"},
        {"one section fewer", [](std::string& b) { layout::set32(b, layout::sectionCountOffset, 8); }, "it has no tables section"},
        {"key masks short of one per node",
         [&](std::string& b) { layout::set64(b, entryOf(layout::keyMasks) + 16, sectionOf(good, layout::keyMasks).size - 4); },
         "the key masks section does not hold one mask per node"},
        {"a section listed twice", [&](std::string& b) { layout::set32(b, entryOf(layout::tables), layout::keys); },
         "the keys section is listed twice"},
        {"reserved bits in an entry", [&](std::string& b) { layout::set32(b, entryOf(layout::keys) + 4, 1); }, "reserved bits"},
        {"a section not aligned", [&](std::string& b) { layout::set64(b, entryOf(layout::nodes) + 8, at(layout::nodes) + 4); },
         "not a multiple of 8"},
        {"a section in the header", [&](std::string& b) { layout::set64(b, entryOf(layout::nodes) + 8, 40); },
         "overlaps the header"},
        {"a section past the end", [&](std::string& b) { layout::set64(b, entryOf(layout::tables) + 16, 1ull << 40); },
         "runs past the end of the file"},
        {"a section whose size wraps", [&](std::string& b) { layout::set64(b, entryOf(layout::tables) + 16, ~0ull - 4); },
         "runs past the end of the file"},
        {"overlapping sections",
         [&](std::string& b) { layout::set64(b, entryOf(layout::keys) + 16, sectionOf(good, layout::keys).size + 8); },
         "overlap"},
        {"nodes not whole", [&](std::string& b) { layout::set64(b, entryOf(layout::nodes) + 16, 20); }, "whole number of nodes"},
        {"no root", [&](std::string& b) { layout::set64(b, entryOf(layout::nodes) + 16, 0); }, "no root node"},
        {"keys not sorted",
         [&](std::string& b) {
             // The first two keys' bytes swapped ("b" and "c" of brb, cat, ...: every key is one byte).
             const std::size_t bytes = at(layout::keys) + 8 + 4 * (layout::read32(reinterpret_cast<const unsigned char*>(b.data()) + at(layout::keys)) + 1);
             std::swap(b[bytes], b[bytes + 1]);
         },
         "the keys are not sorted and unique"},
        {"a key that is the separator",
         [&](std::string& b) {
             const std::size_t bytes = at(layout::keys) + 8 + 4 * (layout::read32(reinterpret_cast<const unsigned char*>(b.data()) + at(layout::keys)) + 1);
             b[bytes] = '\x1E';
         },
         "is the n-gram separator"},
        {"key offsets out of range", [&](std::string& b) { layout::set32(b, at(layout::keys) + 12, 100000); },
         "lies outside the key bytes"},
        {"more keys than a key id holds", [&](std::string& b) { layout::set32(b, at(layout::keys), 70000); }, "lists 70000 keys"},
        {"a key count past the section", [&](std::string& b) { layout::set32(b, at(layout::keys), 60000); }, "truncated"},
        {"a context past the nodes", [&](std::string& b) { layout::set32(b, at(layout::contexts), 0xFFFFFF); }, "past the last node"},
        {"contexts not sorted", [&](std::string& b) { layout::set32(b, at(layout::contexts) + 8, 0); }, "not sorted"},
        {"a shortcut text out of range", [&](std::string& b) { layout::set32(b, at(layout::shortcuts) + 8 + 8, 1000); },
         "out of range"},
        {"a shortcut past the nodes", [&](std::string& b) { layout::set32(b, at(layout::shortcuts) + 8, 999999); },
         "past the last node"},
        {"a shortcut count past the section", [&](std::string& b) { layout::set32(b, at(layout::shortcuts), 999999); },
         "truncated"},
        {"a large node score past the nodes", [&](std::string& b) { layout::set32(b, at(layout::largeNodeScores), 999999); },
         "past the last node"},
        {"a large entry score past the tables", [&](std::string& b) { layout::set64(b, at(layout::largeEntryScores), 1ull << 33); },
         "past the tables"},
        {"statistics of entry type 0", [&](std::string& b) { layout::set32(b, at(layout::statistics), 0); }, "entry type 0"},
        {"statistics with a negative count", [&](std::string& b) { layout::set64(b, at(layout::statistics) + 16, ~0ull); },
         "negative count"},
        {"statistics out of order", [&](std::string& b) { layout::set32(b, at(layout::statistics), 7); }, "not sorted"},
        {"more words than nodes", [&](std::string& b) { layout::set64(b, at(layout::counts), 1ull << 40); }, "more words"},
        {"a shortcut count that differs", [&](std::string& b) { layout::set64(b, at(layout::counts) + 8, 5); }, "shortcut count"},
        {"more entries than the tables hold", [&](std::string& b) { layout::set64(b, at(layout::counts) + 16, 1ull << 40); },
         "more n-gram entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        reseal(bytes);
        const std::string error = openError(bytes);
        EXPECT_THAT(error, StartsWith("Not a valid dictionary image: "));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
    // A section of a kind this library does not know is skipped: the sample with one more
    // (empty) section at its end, everything after the section table moved along.
    const uint32_t count = layout::read32(reinterpret_cast<const unsigned char*>(good.data()) + layout::sectionCountOffset);
    std::string extra = good.substr(0, layout::sectionTableOffset + count * layout::sectionEntrySize) +
                        std::string(layout::sectionEntrySize, '\0') +
                        good.substr(layout::sectionTableOffset + count * layout::sectionEntrySize);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = layout::sectionTableOffset + i * layout::sectionEntrySize;
        layout::set64(extra, entry + 8, layout::read64(reinterpret_cast<const unsigned char*>(extra.data()) + entry + 8) + 24);
    }
    const std::size_t added = layout::sectionTableOffset + count * layout::sectionEntrySize;
    layout::set32(extra, added, 1000);
    layout::set64(extra, added + 8, extra.size());
    layout::set32(extra, layout::sectionCountOffset, count + 1);
    layout::set32(extra, layout::headerSizeOffset, static_cast<uint32_t>(added + layout::sectionEntrySize));
    layout::set64(extra, layout::fileSizeOffset, extra.size());
    reseal(extra);
    EXPECT_EQ(openError(extra), "");
    const auto image = dictionaryImageFromBytes(extra);
    EXPECT_EQ(image->sections().size(), count + 1);
    EXPECT_EQ(imageContentOf(*image), imageContentOf(*dictionaryImageFromBytes(good)));
}

// A key mask that leaves out a class below its node (or claims one that is not there) would let
// a search skip words: opening does not read the masks, the deep check compares each with the
// keys below its node.
TEST(ImageCorruption, AWrongKeyMaskFailsTheDeepCheck) {
    const std::string good = sampleImage();
    const Section masks = sectionOf(good, layout::keyMasks);
    for (const uint32_t flip : {1u, 1u << 30}) {
        std::string bytes = good;
        const std::size_t rootMask = static_cast<std::size_t>(masks.offset);
        layout::set32(bytes, rootMask, layout::read32(reinterpret_cast<const unsigned char*>(bytes.data()) + rootMask) ^ flip);
        reseal(bytes);
        EXPECT_EQ(openError(bytes), "");
        try {
            verifyDictionaryImage(*dictionaryImageFromBytes(bytes));
            ADD_FAILURE() << "the deep check passed a wrong key mask";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("the key mask of node 0"));
        }
    }
}

// Deep structure past the checksum: node fields and tables overwritten at random, the checksum
// made to match. The open succeeds (it does not look that deep); every accessor stays inside
// the image, and the deep check and materializing fail cleanly or succeed.
TEST(ImageCorruption, HostileDeepStructureGivesSafeAnswers) {
    const std::string good = sampleImage();
    const Section nodes = sectionOf(good, layout::nodes);
    const Section tables = sectionOf(good, layout::tables);
    std::mt19937 rng(23);
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(rng() % 6);
        for (int c = 0; c < changes; ++c) {
            const Section& target = rng() % 2 == 0 ? nodes : tables;
            const std::size_t at = target.offset + rng() % target.size;
            switch (rng() % 3) {
                case 0: bytes[at] = static_cast<char>(rng()); break;
                case 1: bytes[at] = static_cast<char>(0xFF); break;
                default: {
                    // A 4-byte field set to a small number, an index near the end, or all ones.
                    const std::size_t field = at - (at - target.offset) % 4;
                    const uint32_t values[] = {0, 1, 2, static_cast<uint32_t>(rng() % 64), 0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu};
                    layout::set32(bytes, field, values[rng() % std::size(values)]);
                }
            }
        }
        reseal(bytes);
        const auto image = dictionaryImageFromBytes(bytes);
        walkImage(*image, 1 << 14);
        try {
            verifyDictionaryImage(*image);
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(std::string(error.what()), StartsWith("Not a valid dictionary image: "));
            ++rejected;
        }
        LatinDictionary back(1);
        try {
            materializeDictionaryImage(*image, back);
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(std::string(error.what()), StartsWith("Not a valid dictionary image: "));
        }
    }
    EXPECT_GT(rejected, 2500);
}

}  // namespace
}  // namespace zyn::nlp::testing
