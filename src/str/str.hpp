// String utilities: UTF-8 text as sequences of grapheme clusters, case mapping, trimming
// and splitting.
//
// A word is a UniString: element i holds the UTF-8 bytes of the word's i-th extended
// grapheme cluster (UAX 29), and joining the elements gives back the text byte for byte,
// ill-formed sequences included. Read-only views are std::span<const std::string>.
//
// ICU failures are never reported: without ICU data (before the host has loaded it),
// toUniString yields an empty word and casing leaves text unchanged where ICU needs data.
//
// Thread safety: every function may run on several threads at once.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

namespace zyn {

using UniString = std::vector<std::string>;

namespace str {

// Byte equality of two texts, with the common one-byte case (a grapheme of one ASCII byte)
// compared inline rather than through a library call: the searches compare graphemes in every
// cell of their matrices.
inline bool sameBytes(const std::string& a, const std::string& b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    if (size == 1) return a[0] == b[0];
    return std::memcmp(a.data(), b.data(), size) == 0;
}

// Replaces `output` with the grapheme clusters of `text` under the rules of `locale`
// (an ICU locale ID; the empty ID selects ICU's root rules).
void toUniString(const std::string& text, std::vector<std::string>& output, const std::string& locale);

// Calls `visit` with each grapheme cluster of `text` in order, exactly as toUniString would
// split it, until `visit` returns false; true when every cluster was visited. Nothing is
// copied: memory stays constant whatever the size of the text, and stopping early costs only
// the clusters visited. `visit` must not segment text itself (the thread's break iterator is
// in use).
bool forEachCluster(const std::string& text, const std::string& locale,
                    const std::function<bool(std::string_view cluster)>& visit);

// toUniString for at most `maxClusters` clusters: true, with `output` replaced by the
// clusters, when the text has no more than that; false, with `output` empty, when it has
// more. Segmentation stops at cluster maxClusters + 1, so an over-long text costs time and
// memory for that many clusters only.
bool toUniStringAtMost(const std::string& text, std::size_t maxClusters, std::vector<std::string>& output,
                       const std::string& locale);

// Replaces `output` with the concatenation of the clusters of `word`.
void toStdString(std::span<const std::string> word, std::string& output);

// True when both words have the same clusters, byte for byte.
bool compare(std::span<const std::string> a, std::span<const std::string> b);

// True when the first clusters of `word` are byte-equal to those of `prefix`.
bool startsWith(std::span<const std::string> word, std::span<const std::string> prefix);

// Replaces `text` with the result of an ICU UTF-8 case function (root locale, options 0).
// The source is read as NUL-terminated: anything after an embedded NUL is dropped. On any
// ICU failure the text is left unchanged. An empty function throws std::bad_function_call.
void applyCasemap(std::string& text,
                  const std::function<int(UCaseMap*, char*, int, const char*, int, UErrorCode*)>& function);
void lowercase(std::string& text);
void uppercase(std::string& text);
void titlecase(std::string& text);

// True for the ten bytes 0x09-0x0D, 0x1C-0x1F and 0x20. Bytes of multi-byte sequences
// are never whitespace, so a no-break space is kept by trim.
bool is_whitespace(char c);

// Removes leading and trailing whitespace bytes.
void trim(std::string& text);

// Splits `text` at `delimiter` into `output` (replaced). `maxSplits` 0 means no limit;
// otherwise at most that many delimiters split and the rest stays in the last element.
// The output always has one element more than the delimiters used.
void split(const std::string& text, char delimiter, std::vector<std::string>& output, std::size_t maxSplits = 0);

// The same with a text delimiter, sought as a whole. Throws std::invalid_argument when the
// delimiter is empty (it would match at every position without advancing).
void split(const std::string& text, const std::string& delimiter, std::vector<std::string>& output,
           std::size_t maxSplits = 0);

// `text` repeated `count` times.
std::string repeat(const std::string& text, std::size_t count);

}  // namespace str
}  // namespace zyn
