// The byte layout of a dictionary image file, shared by its builder, its reader and its checker
// (docs/dictionary-format.md describes it for readers of the file): the offsets of the header
// fields, the section kinds and the sizes of their records, and the body checksum.
//
// Internal to the library; the public side is nlp/dictionary/dictionary_image.hpp.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nlp/dictionary/dictionary_image.hpp"

namespace zyn::nlp::image::layout {

// --- The header: fixed fields, then the section table -----------------------------------
inline constexpr std::size_t magicOffset = 0;          // 8 bytes, image::magic
inline constexpr std::size_t versionOffset = 8;        // u32, image::formatVersion
inline constexpr std::size_t byteOrderOffset = 12;     // u32, image::byteOrderMark
inline constexpr std::size_t checksumOffset = 16;      // u64, checksum of [checksumStart, file size)
inline constexpr std::size_t fileSizeOffset = 24;      // u64, the whole file's size in bytes
inline constexpr std::size_t headerSizeOffset = 32;    // u32, the fixed fields and the section table
inline constexpr std::size_t sectionCountOffset = 36;  // u32, entries in the section table
inline constexpr std::size_t sectionTableOffset = 40;  // the first entry of the section table
inline constexpr std::size_t fixedHeaderSize = 40;
// Everything after the checksum field is covered by it: the file size, the section table and
// every section.
inline constexpr std::size_t checksumStart = 24;

// A section table entry: kind u32, reserved u32 (0), offset u64, size u64.
inline constexpr std::size_t sectionEntrySize = 24;
// More entries than a reader would ever need: a guard against a hostile count.
inline constexpr uint32_t maxSections = 64;
// Every section starts at a multiple of this; the bytes between sections are zero.
inline constexpr std::size_t sectionAlignment = 8;

// --- Sections ------------------------------------------------------------------------------
// Record layouts (all numbers little-endian):
//   nodes              RawNode[]                                                  (12 bytes each)
//   keys               u32 count, u32 reserved, u32 offsets[count + 1], bytes    (offsets into bytes)
//   tables             u32 words: per table RawTableHeader, then RawEntry[count]
//   contexts           (u32 node, u32 table offset)[]                            (sorted by node)
//   shortcuts          u32 count, u32 reserved, (u32 node, u32 offset, u32 length)[count], bytes
//   largeNodeScores    (u32 node, u32 reserved, i64 score)[]                     (sorted by node)
//   largeEntryScores   (u64 position, i64 score)[]                               (sorted by position)
//   statistics         (i32 type, u32 reserved, i64 score sum, i64 entry count)[] (sorted by type)
//   counts             u64 words, u64 shortcuts, u64 n-gram table entries
//   keyMasks           u32[node count]                                            (optional)
enum Kind : uint32_t {
    nodes = 1,
    keys = 2,
    tables = 3,
    contexts = 4,
    shortcuts = 5,
    largeNodeScores = 6,
    largeEntryScores = 7,
    statistics = 8,
    counts = 9,
    // Optional (an image written before it has none): u32 per node, image::keyClassOf.
    keyMasks = 10,
};
// The kinds every image has; keyMasks may be there once, any other kind is skipped.
inline constexpr uint32_t firstKind = nodes;
inline constexpr uint32_t lastKind = counts;

inline constexpr std::size_t nodeSize = 12;
inline constexpr std::size_t keysHeaderSize = 8;
inline constexpr std::size_t contextSize = 8;
inline constexpr std::size_t shortcutsHeaderSize = 8;
inline constexpr std::size_t shortcutRecordSize = 12;
inline constexpr std::size_t largeScoreSize = 16;
inline constexpr std::size_t statisticsRecordSize = 24;
inline constexpr std::size_t countsSize = 24;
// A table's header and an entry, in 4-byte words of the tables section.
inline constexpr std::size_t tableHeaderWords = 4;
inline constexpr std::size_t entryWords = 4;
// The words of a table's block maxima (see image::entriesPerBlock).
constexpr std::size_t blockWords(std::size_t count) { return (count + image::entriesPerBlock - 1) / image::entriesPerBlock; }

// The largest key table a 16-bit key id can index, and the largest node and table word
// counts that leave the all-ones value free for `none` and `noTable`.
inline constexpr std::size_t maxKeys = 65535;
inline constexpr uint64_t maxNodes = 0xFFFFFFFEu;
inline constexpr uint64_t maxTableWords = 0xFFFFFFFEu;

// --- Reading and writing numbers ----------------------------------------------------------
// The format is little-endian; these read and write that order on any machine (the reader's
// in-place accessors need the machine's own order, which the byte-order mark checks).
inline uint32_t read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t read64(const unsigned char* p) { return read32(p) | static_cast<uint64_t>(read32(p + 4)) << 32; }

inline void put32(std::string& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    out.append(bytes, 4);
}
inline void put64(std::string& out, uint64_t value) {
    put32(out, static_cast<uint32_t>(value));
    put32(out, static_cast<uint32_t>(value >> 32));
}
inline void set32(std::string& out, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}
inline void set64(std::string& out, std::size_t at, uint64_t value) {
    set32(out, at, static_cast<uint32_t>(value));
    set32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

// The body checksum: a 64-bit hash of `size` bytes, the same on every machine (the bytes are
// read as little-endian words). Made for speed on a file that is read once at open: four
// independent lanes over 32-byte stripes of 8-byte words, each word multiplied into its lane,
// then the lanes and the length mixed together. It detects damage (a changed, lost or
// swapped run of bytes); it is not a cryptographic hash and does not resist forgery, which the
// reader's structural checks do not rely on.
uint64_t checksum(const unsigned char* data, std::size_t size);

// The checksum of an image's bytes (from checksumStart to the end), as its header holds it.
inline uint64_t imageChecksum(const std::string& bytes) {
    if (bytes.size() < checksumStart) return 0;
    return checksum(reinterpret_cast<const unsigned char*>(bytes.data()) + checksumStart, bytes.size() - checksumStart);
}

}  // namespace zyn::nlp::image::layout
