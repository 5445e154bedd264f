// The body checksum of dictionary images (see image_layout.hpp).
//
// Eight lanes each take every eighth 8-byte word: lane = rotl((lane ^ word) * k1, 27). For a
// fixed word the step is a bijection of the lane, and for a fixed lane one of the word, so a
// change confined to one word always changes its lane's final value, and the rotation carries
// the high bits, which a multiplication never moves down, back to the bottom for the next
// word. The eight chains are independent, so a core runs them side by side; one multiplication
// per word keeps the loop near the speed of reading memory (bench/dictionary/image_bench.cpp
// measures it). The lanes, the tail and the length are then folded with a step that
// multiplies twice, and a final avalanche spreads every bit over the whole result.
#include <bit>
#include <cstring>

#include "nlp/dictionary/image_layout.hpp"

namespace zyn::nlp::image::layout {

namespace {

// Fixed odd constants: the fractional parts of the golden ratio and of the square roots of 2
// and 3, as 64-bit numbers.
constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t k2 = 0x6A09E667F3BCC909ull;
constexpr uint64_t k3 = 0xBB67AE8584CAA73Bull;

[[maybe_unused]] constexpr uint64_t byteSwapped(uint64_t v) {
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
}

inline uint64_t wordAt(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    if constexpr (std::endian::native == std::endian::big) v = byteSwapped(v);
    return v;
}

inline uint64_t laneStep(uint64_t lane, uint64_t word) { return std::rotl((lane ^ word) * k1, 27); }

inline uint64_t foldStep(uint64_t hash, uint64_t value) { return std::rotl(hash ^ (value * k2), 31) * k1; }

}  // namespace

uint64_t checksum(const unsigned char* data, std::size_t size) {
    uint64_t l0 = k1, l1 = k2, l2 = k3, l3 = k1 ^ k2, l4 = k1 ^ k3, l5 = k2 ^ k3, l6 = ~k1, l7 = ~k2;
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
        const unsigned char* p = data + at;
        l0 = laneStep(l0, wordAt(p));
        l1 = laneStep(l1, wordAt(p + 8));
        l2 = laneStep(l2, wordAt(p + 16));
        l3 = laneStep(l3, wordAt(p + 24));
        l4 = laneStep(l4, wordAt(p + 32));
        l5 = laneStep(l5, wordAt(p + 40));
        l6 = laneStep(l6, wordAt(p + 48));
        l7 = laneStep(l7, wordAt(p + 56));
    }
    uint64_t hash = static_cast<uint64_t>(size) * k3;
    for (const uint64_t lane : {l0, l1, l2, l3, l4, l5, l6, l7}) hash = foldStep(hash, lane);
    for (; at + 8 <= size; at += 8) hash = foldStep(hash, wordAt(data + at));
    if (at < size) {
        unsigned char last[8] = {};
        std::memcpy(last, data + at, size - at);
        hash = foldStep(hash, wordAt(last));
    }
    hash ^= hash >> 33;
    hash *= k2;
    hash ^= hash >> 29;
    hash *= k3;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace zyn::nlp::image::layout
