// Compilation of one token string of a syllable division rule into plain letter sequences.
//
// A token string such as <V>-<C> stands for a family of letter sequences with syllable
// boundaries inside them. Its pieces, found left to right:
//   \\\ \\< \\-   escape: two backslashes and the escaped character; contributes the piece
//                 without its first character (a backslash and the escaped character)
//   <name>        set reference: one member of the set whose shorthand is name (ASCII
//                 letters and digits)
//   <\N>          back-reference: the member chosen for the N-th set reference of the token
//                 string (N of one or two decimal digits, counted from 1)
//   ---           boundary: one syllable boundary, however many dashes
//   other text    literal: the longest run without a backslash or <; it includes - and >,
//                 so the dash in ab-c is literal text, not a boundary
// Compiling expands the token string into every combination of the members of the sets it
// references, so the matcher only searches for plain strings.
//
// Thread safety: construction only reads its arguments; tokenRegex() may be called from
// several threads at once.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "nlp/syllables/syllable_character_set.hpp"

namespace zyn::nlp {

// One concrete sequence of a token string: its text, and the byte offsets into `text` at
// which the token string places a syllable boundary, in token-string order (so ascending;
// equal offsets may repeat). An offset may be 0 or text.size().
struct SyllableDivisionRuleTokenValue {
    std::string text;
    std::vector<std::size_t> divisions;
};

class SyllableDivisionRuleToken {
  public:
    // A token string may expand into at most this many values. The count is the product of
    // the sizes of the referenced sets and is checked before anything is expanded, so that
    // a short token string naming many large sets (ten sets of twenty members would be
    // 20^10 values) fails at once with a clear message instead of exhausting memory. Real
    // rules stay far below it: three sets of forty members are 64,000 values.
    static constexpr std::size_t maxValues = 100000;

    // Every expansion of the token string, in enumeration order: the member of the first set
    // reference varies slowest, that of the last fastest. May hold duplicates; empty when a
    // referenced set has no members. A token string without set references gives exactly
    // one value, whose text is empty for an empty token string or one of dashes only.
    std::vector<SyllableDivisionRuleTokenValue> values;

    // Compiles `tokenString` against `characterSets` (a shorthand names the first set that
    // has it). Throws std::runtime_error:
    //   "Unable to correctly parse token string (error at index {})" when no piece starts at
    //   that byte offset;
    //   "Failed to parse token str: No such character set with shorthand '{}'";
    //   "Failed to parse token str: Back-reference '{}' does not name one of the {} character
    //   set references" for <\0> or a number above the count of set references;
    //   "Failed to parse token str: Expansion into more than {} values" when the product of
    //   the referenced set sizes exceeds maxValues.
    // The checks run in this order.
    SyllableDivisionRuleToken(const std::string& tokenString, const std::vector<SyllableCharacterSet>& characterSets);
};

// The 61-character ECMAScript pattern that splits a token string into pieces; its
// alternatives are tried in this order at each position, and the first that matches wins:
// escape, set reference, back-reference, boundary, literal.
inline constexpr std::string_view tokenPattern = R"(\\\\[\\\\<-]|<[A-Za-z0-9]+>|<[\\\\][0-9]{1,2}>|[-]+|[^\\\\<]+)";

// tokenPattern compiled with std::regex (ECMAScript), built once per process on first use.
// The compiler does not run it: libstdc++'s regex engine recurses once per character of a
// run such as [^\\<]+ and overflows the stack on long token strings (a 100,000-byte literal
// crashes it). splitTokenString gives exactly the pieces that iterating this regex gives.
const std::regex& tokenRegex();

// Splits `tokenString` into its pieces (views into the argument), as iterating tokenRegex
// over it from the start does when every match begins where the previous one ended; in
// linear time and constant stack depth. Throws the "Unable to correctly parse token string
// (error at index {})" std::runtime_error with the first byte offset where no piece starts.
// An empty token string gives no pieces.
std::vector<std::string_view> splitTokenString(std::string_view tokenString);

}  // namespace zyn::nlp
