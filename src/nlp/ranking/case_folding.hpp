// Comparing grapheme clusters ignoring case, as the ranking's walks and its error model do:
// two clusters are equal ignoring case when their str::lowercase forms are. Internal to the
// ranking.
#pragma once

#include <string>

namespace zyn::nlp::ranking::detail {

// equalIgnoringCase for texts other than two single ASCII bytes.
bool equalIgnoringCaseMapped(const std::string& a, const std::string& b);

// Equal ignoring case: the texts' str::lowercase forms are equal (ASCII letters folded
// directly). Inline for the walks' common case, two single ASCII bytes.
inline bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() == 1 && b.size() == 1) {
        const auto x = static_cast<unsigned char>(a[0]);
        const auto y = static_cast<unsigned char>(b[0]);
        if (x < 0x80 && y < 0x80) return x == y || ((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
    }
    return equalIgnoringCaseMapped(a, b);
}

// One of the five vowel letters, in either case.
inline bool isVowel(const std::string& grapheme) {
    if (grapheme.size() != 1) return false;
    switch (grapheme[0] | 0x20) {
        case 'a': case 'e': case 'i': case 'o': case 'u': return true;
        default: return false;
    }
}

}  // namespace zyn::nlp::ranking::detail
