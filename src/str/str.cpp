#include "str/str.hpp"

#include <algorithm>
#include <string_view>
#include <stdexcept>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace zyn::str {

namespace {

// One character break iterator per thread, kept open between calls: opening one builds it
// from ICU's rule data, which costs far more than segmenting a short word. It is only kept
// once it opened successfully, so a thread that segmented before ICU data was loaded
// retries on its next call, exactly as a fresh iterator per call would.
class CharacterIteratorCache {
  public:
    ~CharacterIteratorCache() {
        if (iterator_ != nullptr) ubrk_close(iterator_);
    }

    UBreakIterator* get(const std::string& locale) {
        if (iterator_ != nullptr && locale == locale_) return iterator_;
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, locale.c_str(), nullptr, 0, &status);
        if (U_FAILURE(status) || opened == nullptr) {
            if (opened != nullptr) ubrk_close(opened);
            return nullptr;
        }
        if (iterator_ != nullptr) ubrk_close(iterator_);
        iterator_ = opened;
        locale_ = locale;
        return iterator_;
    }

  private:
    UBreakIterator* iterator_ = nullptr;
    std::string locale_;
};

thread_local CharacterIteratorCache characterIterators;

// One root case map per thread, kept like the break iterator above: title-casing opens a word
// break iterator inside the case map, so a map per call costs more than mapping a word. It is
// only kept once it opened successfully; before ICU data is loaded, title-casing fails inside
// the map without keeping an iterator, so it tries again on the next call.
class CaseMapCache {
  public:
    ~CaseMapCache() {
        if (caseMap_ != nullptr) ucasemap_close(caseMap_);
    }

    UCaseMap* get() {
        if (caseMap_ != nullptr) return caseMap_;
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* opened = ucasemap_open("", 0, &status);
        if (U_FAILURE(status) || opened == nullptr) {
            if (opened != nullptr) ucasemap_close(opened);
            return nullptr;
        }
        caseMap_ = opened;
        return caseMap_;
    }

  private:
    UCaseMap* caseMap_ = nullptr;
};

thread_local CaseMapCache caseMaps;

// Appends the pieces of `text` between occurrences of a non-empty `delimiter` (at most
// maxSplits + 1 pieces when maxSplits is not 0).
void splitAt(const std::string& text, std::string_view delimiter, std::vector<std::string>& output,
             std::size_t maxSplits) {
    output.clear();
    std::size_t start = 0;
    std::size_t splits = 0;
    while (true) {
        const std::size_t found = text.find(delimiter, start);
        if (found == std::string::npos) break;
        output.emplace_back(text, start, found - start);
        start = found + delimiter.size();
        ++splits;
        if (maxSplits != 0 && splits >= maxSplits) break;
    }
    output.emplace_back(text, start);
}

// Printable ASCII (0x20-0x7E): every byte is a grapheme cluster of its own under UAX 29, since
// no rule joins two of them (only CR LF and extending characters join, and none is here).
bool isPrintableAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

bool isAsciiWithoutNul(const std::string& text) {
    for (unsigned char c : text) {
        if (c == 0 || c >= 0x80) return false;
    }
    return true;
}

// `text` opened as a UText and set on the thread's cached `iterator` for one call. The
// iterator outlives the call, so the text is detached from it before it is closed, also when
// the call ends by an exception (a caller's visitor that throws, an allocation that fails):
// the UText is not leaked, and the cached iterator keeps no pointer into the caller's string.
class IteratedText {
  public:
    IteratedText(UBreakIterator* iterator, const std::string& text) : iterator_(iterator) {
        UErrorCode status = U_ZERO_ERROR;
        ut_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_SUCCESS(status)) ubrk_setUText(iterator_, ut_, &status);
        ok_ = U_SUCCESS(status);
        attached_ = ok_;
    }
    ~IteratedText() {
        if (attached_) {
            static const UChar empty[1] = {0};
            UErrorCode status = U_ZERO_ERROR;
            ubrk_setText(iterator_, empty, 0, &status);
        }
        utext_close(ut_);
    }
    IteratedText(const IteratedText&) = delete;
    IteratedText& operator=(const IteratedText&) = delete;

    bool ok() const { return ok_; }

  private:
    UBreakIterator* iterator_;
    UText* ut_ = nullptr;
    bool ok_ = false;
    bool attached_ = false;
};

}  // namespace

void toUniString(const std::string& text, std::vector<std::string>& output, const std::string& locale) {
    output.clear();
    // ICU's status is checked after every call: without data, ubrk_open yields no iterator and
    // handing that to ubrk_setUText would crash instead of giving an empty word.
    UBreakIterator* iterator = characterIterators.get(locale);
    if (iterator == nullptr) return;
    if (isPrintableAscii(text)) {
        output.reserve(text.size());
        for (char c : text) output.emplace_back(1, c);
        return;
    }
    const IteratedText iterated(iterator, text);
    if (!iterated.ok()) return;
    int32_t previous = 0;
    for (int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        output.emplace_back(text, static_cast<std::size_t>(previous), static_cast<std::size_t>(boundary - previous));
        previous = boundary;
    }
}

bool forEachCluster(const std::string& text, const std::string& locale,
                    const std::function<bool(std::string_view cluster)>& visit) {
    UBreakIterator* iterator = characterIterators.get(locale);
    if (iterator == nullptr) return true;
    const IteratedText iterated(iterator, text);
    if (!iterated.ok()) return true;
    int32_t previous = 0;
    for (int32_t boundary = ubrk_next(iterator); boundary != UBRK_DONE; boundary = ubrk_next(iterator)) {
        if (!visit(std::string_view(text).substr(static_cast<std::size_t>(previous),
                                                 static_cast<std::size_t>(boundary - previous)))) {
            return false;
        }
        previous = boundary;
    }
    return true;
}

bool toUniStringAtMost(const std::string& text, std::size_t maxClusters, std::vector<std::string>& output,
                       const std::string& locale) {
    output.clear();
    // Every cluster holds at least one byte, so a text of no more bytes than the limit is
    // within it: the common case segments once, as toUniString does.
    if (text.size() <= maxClusters) {
        toUniString(text, output, locale);
        return true;
    }
    const bool complete = forEachCluster(text, locale, [&](std::string_view cluster) {
        if (output.size() == maxClusters) return false;
        output.emplace_back(cluster);
        return true;
    });
    if (!complete) output.clear();
    return complete;
}

void toStdString(std::span<const std::string> word, std::string& output) {
    output.clear();
    for (const std::string& cluster : word) output += cluster;
}

bool compare(std::span<const std::string> a, std::span<const std::string> b) { return std::ranges::equal(a, b); }

bool startsWith(std::span<const std::string> word, std::span<const std::string> prefix) {
    return word.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), word.begin());
}

void applyCasemap(std::string& text,
                  const std::function<int(UCaseMap*, char*, int, const char*, int, UErrorCode*)>& function) {
    if (text.empty()) return;
    UCaseMap* caseMap = caseMaps.get();
    if (caseMap == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    int length = function(caseMap, nullptr, 0, text.c_str(), -1, &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return;
    if (length < 0) return;
    status = U_ZERO_ERROR;
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    int written = function(caseMap, buffer.data(), length + 1, text.c_str(), -1, &status);
    if (written != length || U_FAILURE(status)) return;
    buffer.resize(static_cast<std::size_t>(length));
    text = std::move(buffer);
}

void lowercase(std::string& text) {
    // ASCII without NUL maps byte by byte, exactly as ICU's root mapping does.
    if (isAsciiWithoutNul(text)) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return;
    }
    applyCasemap(text, ucasemap_utf8ToLower);
}

void uppercase(std::string& text) {
    if (isAsciiWithoutNul(text)) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return;
    }
    applyCasemap(text, ucasemap_utf8ToUpper);
}

void titlecase(std::string& text) { applyCasemap(text, ucasemap_utf8ToTitle); }

bool is_whitespace(char c) { return u_isWhitespace(static_cast<UChar32>(static_cast<unsigned char>(c))) != 0; }

void trim(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && is_whitespace(text[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && is_whitespace(text[begin])) ++begin;
    if (begin == 0 && end == text.size()) return;
    text.assign(text, begin, end - begin);
}

void split(const std::string& text, char delimiter, std::vector<std::string>& output, std::size_t maxSplits) {
    splitAt(text, std::string_view(&delimiter, 1), output, maxSplits);
}

void split(const std::string& text, const std::string& delimiter, std::vector<std::string>& output,
           std::size_t maxSplits) {
    if (delimiter.empty()) throw std::invalid_argument("split: the delimiter must not be empty");
    splitAt(text, delimiter, output, maxSplits);
}

std::string repeat(const std::string& text, std::size_t count) {
    std::string result;
    if (text.empty() || count == 0) return result;
    // The product below must not wrap: a result longer than a string can hold fails at once,
    // as std::string itself would, instead of after count appends.
    if (count > result.max_size() / text.size()) throw std::length_error("repeat: result too long");
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) result += text;
    return result;
}

}  // namespace zyn::str
