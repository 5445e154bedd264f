/*
 * Decides whether a text survives a plain dictionary line unchanged, and converts texts to and
 * from the escaped form used otherwise. A writer asks the two plain-field checks first and calls
 * appendEscaped when one fails. unescape reverses what appendEscaped wrote, so an escape added to
 * one must be added to the other.
 */
#include "nlp/dictionary/text_fields.hpp"

#include "nlp/core/entry_properties.hpp"
#include "str/str.hpp"

namespace zyn::nlp::detail {

namespace {

bool holdsLineBreakOrTab(std::string_view text) { return text.find_first_of("\t\n") != std::string_view::npos; }

// Takes both letter cases, though appendEscaped writes upper case; -1 must be caught before the
// digits are shifted together.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool isPlainLeadingField(std::string_view text) {
    if (text.empty() || holdsLineBreakOrTab(text)) return false;
    const char first = text.front();
    return first != '[' && first != '#' && !str::is_whitespace(first);
}

bool isPlainTrailingField(std::string_view text) {
    return !text.empty() && !holdsLineBreakOrTab(text) && !str::is_whitespace(text.back());
}

void appendEscaped(std::string_view text, std::string& out) {
    // An empty field gets a visible form: an empty last field would be trimmed away with the
    // tab before it.
    if (text.empty()) {
        out += "\\e";
        return;
    }
    // Whitespace bytes at the end of the field would be trimmed away with the line's end.
    std::size_t end = text.size();
    while (end > 0 && str::is_whitespace(text[end - 1])) --end;
    // With "a b " `end` is 3: the inner space stays as it is and the last one becomes "\x20". A
    // tab at the end still becomes "\t", since the switch comes first.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (i >= end) {
            static constexpr char digits[] = "0123456789ABCDEF";
            // Where char is signed, a byte above 0x7F would be negative and index before `digits`.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// On false, `out` keeps what was decoded before the bad escape, so look at the result first.
bool unescape(std::string_view field, std::string& out) {
    out.clear();
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 'e': break;
            case 'x': {
                // Both digits must exist: "\x2" has size 3 and fails here with i at 1.
                if (i + 2 >= field.size()) return false;
                const int high = hexValue(field[i + 1]);
                const int low = hexValue(field[i + 2]);
                if (high < 0 || low < 0) return false;
                out += static_cast<char>((high << 4) | low);
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

bool holdsTrieSeparator(std::string_view text) { return text.find(ngramSeparator[0]) != std::string_view::npos; }

}  // namespace zyn::nlp::detail
