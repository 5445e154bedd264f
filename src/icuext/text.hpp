// Text: an owning, move-only handle of an ICU UText.
//
// The handle is either empty (`ut` null) or owns one open UText, which its destructor
// closes. A UText opened on UTF-8, UTF-16 or a UnicodeString refers to the caller's storage
// and does not copy it: that storage must outlive the handle (or the next open on it).
//
// Operations that take a UErrorCode follow ICU's convention: when the code already holds a
// failure they do nothing and return an empty handle or 0; a warning does not stop them.
// Each open operation hands the held UText to ICU to be refilled (ICU allocates one when the
// handle is empty) and keeps the pointer ICU returns.
//
// On an empty handle the operations that read or change the text do nothing (ICU would
// dereference the null UText): the index and character operations return U_SENTINEL (-1),
// 0 or false, and those taking a status set U_ILLEGAL_ARGUMENT_ERROR.
//
// Thread safety: a handle has one owner and is not shared between threads.
#pragma once

#include <cstdint>

#include <string>

#include <unicode/chariter.h>
#include <unicode/rep.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace zyn::icuext {

class Text {
  public:
    // The owned UText; null when the handle is empty.
    UText* ut = nullptr;

    Text() = default;
    // Adopts `text` (takes ownership).
    explicit Text(UText* text) : ut(text) {}
    Text(Text&& other) noexcept : ut(other.ut) { other.ut = nullptr; }
    Text& operator=(Text&& other) noexcept;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { utext_close(ut); }

    // Closes the held UText and empties the handle.
    void close();

    // Opens the handle over the bytes of `text` (UTF-8), which must outlive it.
    void openUTF8(const std::string& text, UErrorCode& status);
    // Over `length` bytes of UTF-8 at `text`; length -1 means NUL-terminated.
    void openUTF8(const char* text, long length, UErrorCode& status);
    // Over `length` UTF-16 code units at `text`; length -1 means NUL-terminated.
    void openUChars(const char16_t* text, long length, UErrorCode& status);
    // Over a UnicodeString, writable through the handle.
    void openUnicodeString(icu::UnicodeString& text, UErrorCode& status);
    void openConstUnicodeString(const icu::UnicodeString& text, UErrorCode& status);
    void openCharacterIterator(icu::CharacterIterator& iterator, UErrorCode& status);
    void openReplaceable(icu::Replaceable& text, UErrorCode& status);

    // A new handle opened on `text` as by openUTF8; empty when `status` holds a failure.
    static Text newUTF8(const std::string& text, UErrorCode& status);

    // An independent copy (utext_clone): `deep` copies the text itself, `readOnly` makes the
    // copy unwritable. When ICU yields no copy (or the handle is empty) the result is empty
    // and `status` is set to U_UNSUPPORTED_ERROR.
    Text clone(bool deep, bool readOnly, UErrorCode& status) const;

    // Copies (or moves, when `move`) the native range [start, limit) to `destIndex`.
    void copy(long start, long limit, long destIndex, bool move, UErrorCode& status);
    // Extracts the native range [start, limit) as UTF-16 into `dest` of `destCapacity` units;
    // returns the length of the extracted text.
    int32_t extract(long start, long limit, char16_t* dest, int destCapacity, UErrorCode& status);
    // Replaces the native range [start, limit) with `length` UTF-16 units; returns the change
    // in native length.
    int32_t replace(long start, long limit, char16_t const* replacement, int length, UErrorCode& status);
    // Resets the held UText for reuse by a text provider, with `extraSpace` bytes of provider
    // space (utext_setup). The provider must then fill it in before it is used.
    void setup(int extraSpace, UErrorCode& status);
    // Makes the text unwritable.
    void freeze();

    UChar32 char32At(long nativeIndex);
    UChar32 current32();
    UChar32 next32();
    UChar32 previous32();
    UChar32 next32From(long nativeIndex);
    UChar32 previous32From(long nativeIndex);
    int64_t getNativeIndex();
    int64_t getPreviousNativeIndex();
    void setNativeIndex(long nativeIndex);
    // Moves the index by `delta` code points; false when it ran into either end.
    bool moveIndex32(int delta);
    int64_t nativeLength();
    bool hasMetaData() const;
    bool isLengthExpensive() const;
    bool isWritable() const;

    // utext_equals: both handles open on the same text, at the same index.
    bool operator==(const Text& other) const;
};

}  // namespace zyn::icuext
