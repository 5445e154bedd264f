// The packed word of options that every spell and suggestion request carries.
#pragma once

#include <cstdint>

namespace zyn::nlp {

// Bits 0-7 suggestionLimit, 8-11 ngramLimit, 12-15 casingMode, 16 allowOffensive,
// 17 allowHidden; bits 18-31 are not interpreted. Both constructors store the bits unchanged.
class SuggestionRequestFlags {
  public:
    uint32_t flags = 0;

    constexpr SuggestionRequestFlags() = default;
    constexpr SuggestionRequestFlags(unsigned int bits) : flags(bits) {}  // NOLINT: implicit by design
    constexpr SuggestionRequestFlags(int bits) : flags(static_cast<uint32_t>(bits)) {}  // NOLINT

    // The most candidates a result collection keeps (0 to 255).
    constexpr uint32_t suggestionLimit() const { return flags & 0xFFu; }
    // The highest n-gram level of a request, the current word included; 0 and 1 both mean the
    // current word alone.
    constexpr uint32_t ngramLimit() const { return (flags >> 8) & 0xFu; }
    // Casing of the suggestion texts: bits 14 and 15 both set upper case, else bit 12 or 13
    // title case, else unchanged.
    constexpr uint32_t casingMode() const { return (flags >> 12) & 0xFu; }
    constexpr bool allowOffensive() const { return (flags >> 16) & 1u; }
    constexpr bool allowHidden() const { return (flags >> 17) & 1u; }

    constexpr bool casingUpper() const { return (casingMode() & 0xCu) == 0xCu; }
    constexpr bool casingTitle() const { return !casingUpper() && (casingMode() & 0x3u) != 0; }
};

}  // namespace zyn::nlp
