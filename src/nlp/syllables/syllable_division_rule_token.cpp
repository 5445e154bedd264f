#include "nlp/syllables/syllable_division_rule_token.hpp"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

namespace zyn::nlp {

namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the piece that tokenPattern matches at `d`, or 0 when no alternative matches
// there. Tries the alternatives in the pattern's order and takes the first that matches.
std::size_t pieceLengthAt(std::string_view s, std::size_t d) {
    const std::size_t n = s.size();
    const char c = s[d];
    // 1. Escape: \\ followed by \, < or -.
    if (c == '\\') {
        if (d + 2 < n && s[d + 1] == '\\' && (s[d + 2] == '\\' || s[d + 2] == '<' || s[d + 2] == '-')) {
            return 3;
        }
        return 0;  // a backslash starts no other alternative
    }
    if (c == '<') {
        // 2. Set reference: <, one or more ASCII letters or digits, >.
        std::size_t e = d + 1;
        while (e < n && isAsciiAlnum(s[e])) {
            ++e;
        }
        if (e > d + 1 && e < n && s[e] == '>') {
            return e + 1 - d;
        }
        // 3. Back-reference: <, a backslash, one or two digits, >. Backtracking from two
        // digits to one cannot help: the character after the first digit is then a digit.
        if (d + 1 < n && s[d + 1] == '\\') {
            std::size_t f = d + 2;
            while (f < n && f < d + 4 && isDigit(s[f])) {
                ++f;
            }
            if (f > d + 2 && f < n && s[f] == '>') {
                return f + 1 - d;
            }
        }
        return 0;  // < starts neither a boundary nor a literal
    }
    std::size_t e = d + 1;
    if (c == '-') {
        // 4. Boundary: the longest run of dashes.
        while (e < n && s[e] == '-') {
            ++e;
        }
        return e - d;
    }
    // 5. Literal: the longest run without a backslash or <.
    while (e < n && s[e] != '\\' && s[e] != '<') {
        ++e;
    }
    return e - d;
}

[[noreturn]] void throwParseError(std::size_t index) {
    throw std::runtime_error(fmt::format("Unable to correctly parse token string (error at index {})", index));
}

// One compiled piece: what to append to a value's text, or where it records a boundary.
struct Step {
    enum class Kind { Text, Member, Boundary } kind;
    std::string_view text;   // Text: the bytes to append
    std::size_t member = 0;  // Member: index into the combination
};

}  // namespace

const std::regex& tokenRegex() {
    static const std::regex regex(tokenPattern.begin(), tokenPattern.end(), std::regex::ECMAScript);
    return regex;
}

std::vector<std::string_view> splitTokenString(std::string_view tokenString) {
    std::vector<std::string_view> pieces;
    std::size_t d = 0;
    while (d < tokenString.size()) {
        const std::size_t length = pieceLengthAt(tokenString, d);
        if (length == 0) {
            throwParseError(d);
        }
        pieces.push_back(tokenString.substr(d, length));
        d += length;
    }
    return pieces;
}

SyllableDivisionRuleToken::SyllableDivisionRuleToken(const std::string& tokenString,
                                                     const std::vector<SyllableCharacterSet>& characterSets) {
    const std::vector<std::string_view> pieces = splitTokenString(tokenString);

    // Resolve the set references in order: the i-th reference owns element i of every
    // combination. Each reference is independent, even when a shorthand is named twice:
    // <C><C> stands for every pair of consonants, which is also how back-references count
    // (<\2> is the member of the second reference, whatever its shorthand). Binding all
    // references of one shorthand to one member would make <V>-<C><V> match only equal
    // vowels; <C><\1> already says "the same member again".
    std::vector<const std::vector<std::string>*> lists;
    std::vector<Step> steps;
    steps.reserve(pieces.size());
    std::vector<std::pair<std::string_view, std::size_t>> backReferences;  // piece, N
    for (std::string_view piece : pieces) {
        if (piece[0] == '<' && piece[1] == '\\') {
            std::size_t number = 0;
            for (std::size_t k = 2; k + 1 < piece.size(); ++k) {
                number = number * 10 + static_cast<std::size_t>(piece[k] - '0');
            }
            backReferences.emplace_back(piece, number);
            // number - 1 wraps for <\0>; checked below against the reference count.
            steps.push_back({Step::Kind::Member, {}, number - 1});
        } else if (piece[0] == '<') {
            const std::string_view shorthand = piece.substr(1, piece.size() - 2);
            const SyllableCharacterSet* found = nullptr;
            for (const SyllableCharacterSet& set : characterSets) {
                if (set.shorthand == shorthand) {
                    found = &set;
                    break;
                }
            }
            if (found == nullptr) {
                throw std::runtime_error(
                    fmt::format("Failed to parse token str: No such character set with shorthand '{}'", shorthand));
            }
            steps.push_back({Step::Kind::Member, {}, lists.size()});
            lists.push_back(&found->values);
        } else if (piece[0] == '\\') {
            steps.push_back({Step::Kind::Text, piece.substr(1), 0});
        } else if (piece[0] == '-') {
            steps.push_back({Step::Kind::Boundary, {}, 0});
        } else {
            steps.push_back({Step::Kind::Text, piece, 0});
        }
    }

    // A back-reference to no set reference would read outside the combination.
    for (const auto& [piece, number] : backReferences) {
        if (number == 0 || number > lists.size()) {
            throw std::runtime_error(fmt::format(
                "Failed to parse token str: Back-reference '{}' does not name one of the {} character set references",
                piece, lists.size()));
        }
    }

    // Count the values before making any. An empty set makes the product 0 whatever the
    // other sets hold, and then there is nothing to expand.
    std::size_t count = 1;
    for (const std::vector<std::string>* list : lists) {
        if (list->empty()) {
            return;
        }
    }
    for (const std::vector<std::string>* list : lists) {
        if (count > maxValues / list->size()) {
            throw std::runtime_error(
                fmt::format("Failed to parse token str: Expansion into more than {} values", maxValues));
        }
        count *= list->size();
    }

    // Enumerate the combinations in the order of utils::forEachCombination (the last list
    // varying fastest), with an odometer instead of its recursion: that recursion is one call
    // deep per set reference, and a long token string of references to a one-member set
    // (<SOW><SOW>... repeated) would overflow the stack.
    values.reserve(count);
    std::vector<std::size_t> odometer(lists.size(), 0);
    for (std::size_t produced = 0; produced < count; ++produced) {
        SyllableDivisionRuleTokenValue value;
        for (const Step& step : steps) {
            switch (step.kind) {
                case Step::Kind::Text:
                    value.text.append(step.text);
                    break;
                case Step::Kind::Member:
                    value.text.append((*lists[step.member])[odometer[step.member]]);
                    break;
                case Step::Kind::Boundary:
                    value.divisions.push_back(value.text.size());
                    break;
            }
        }
        values.push_back(std::move(value));
        for (std::size_t k = lists.size(); k-- > 0;) {
            if (++odometer[k] < lists[k]->size()) {
                break;
            }
            odometer[k] = 0;
        }
    }
}

}  // namespace zyn::nlp
