// The text fields of dictionary lines (a word, a shortcut's text, a shortcut's expansion) and
// how a line carries a text that the plain line grammar cannot.
//
// A plain data line is trimmed, split at tabs, and skipped when it starts with "#"; so a plain
// field cannot hold a tab or a line feed, a first field cannot start with "[", "#" or a
// whitespace byte, and the last field cannot end with a whitespace byte or be empty. A line
// with such a text is written as an escaped line instead: "#\" followed by the fields, in
// which a backslash, a tab, a line feed and a carriage return are written "\\", "\t", "\n" and
// "\r", and every other whitespace byte at the end of a field as "\xHH". Everything else is
// written as it is, so every entry that a plain line can hold is still written plainly, byte
// for byte as before. A reader that does not know escaped lines takes them for comments and
// still loads the file; a comment that happens to start with "#\" but is not a well-formed
// escaped line stays a comment.
#pragma once

#include <string>
#include <string_view>

namespace zyn::nlp::detail {

// The two bytes that start an escaped line.
inline constexpr std::string_view escapedLineMarker = "#\\";

// Whether `text` can be written as a plain first field (followed by a tab).
bool isPlainLeadingField(std::string_view text);
// Whether `text` can be written as a plain last field (at the end of the line).
bool isPlainTrailingField(std::string_view text);

// Appends the escaped form of `text` to `out`.
void appendEscaped(std::string_view text, std::string& out);

// Decodes an escaped field into `out`; false when it holds a backslash that starts no escape.
bool unescape(std::string_view field, std::string& out);

// True when the text holds a byte that is the separator of the n-gram paths in the trie: such a
// text cannot be a word or a shortcut, since its path would run into an n-gram continuation.
bool holdsTrieSeparator(std::string_view text);

}  // namespace zyn::nlp::detail
