// Score arithmetic of the frequency tables: plain signed 64-bit sums and differences that wrap
// on overflow (computed in unsigned arithmetic, which is defined) instead of being undefined.
#pragma once

#include <cstdint>
#include <map>

#include "nlp/core/entry_properties.hpp"

namespace zyn::nlp::detail {

constexpr int64_t wrappingAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

constexpr int64_t wrappingSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

constexpr int64_t wrappingMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The value of `type` in a frequency table without inserting it; a missing type counts as 0.
inline int64_t valueOrZero(const std::map<EntryType, int64_t>& table, EntryType type) {
    auto found = table.find(type);
    return found == table.end() ? 0 : found->second;
}

}  // namespace zyn::nlp::detail
