/*
 * Wraps ICU's UText functions in an owning handle. The open methods pass the held UText back to
 * ICU for reuse and store what comes back through adopt, while the editing methods first go
 * through usable, which stops them on an earlier failure or an empty handle. Reading methods have
 * no status to report through, so they answer an empty handle with a neutral value. The iteration
 * position lives inside the UText, so it moves with the handle and is shared by all the reading
 * calls.
 */
#include "icuext/text.hpp"

namespace zyn::icuext {

namespace {

// Stores the result of an open: ICU returns null without touching the given UText when it
// rejects the arguments, and keeping the old pointer then avoids losing (leaking) it.
void adopt(UText*& held, UText* opened) {
    if (opened != nullptr) held = opened;
}

// False (and U_ILLEGAL_ARGUMENT_ERROR) when the call must not reach ICU: a failure is
// already recorded, or there is no UText to work on.
bool usable(const UText* ut, UErrorCode& status) {
    if (U_FAILURE(status)) return false;
    if (ut == nullptr) {
        status = U_ILLEGAL_ARGUMENT_ERROR;
        return false;
    }
    return true;
}

}  // namespace

Text& Text::operator=(Text&& other) noexcept {
    // Without this check a self-move would close the text and leave the handle empty.
    if (this != &other) {
        utext_close(ut);
        ut = other.ut;
        other.ut = nullptr;
    }
    return *this;
}

void Text::close() {
    utext_close(ut);
    ut = nullptr;
}

void Text::openUTF8(const std::string& text, UErrorCode& status) {
    // Returning here leaves any earlier text open, so callers must examine the status, not whether
    // the handle holds something, to know that the new text was opened.
    if (U_FAILURE(status)) return;
    // Passing the size keeps embedded NUL bytes in the text; a length of -1 would stop at the
    // first one.
    adopt(ut, utext_openUTF8(ut, text.data(), static_cast<int64_t>(text.size()), &status));
}

void Text::openUTF8(const char* text, long length, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openUTF8(ut, text, length, &status));
}

void Text::openUChars(const char16_t* text, long length, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openUChars(ut, text, length, &status));
}

void Text::openUnicodeString(icu::UnicodeString& text, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openUnicodeString(ut, &text, &status));
}

void Text::openConstUnicodeString(const icu::UnicodeString& text, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openConstUnicodeString(ut, &text, &status));
}

void Text::openCharacterIterator(icu::CharacterIterator& iterator, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openCharacterIterator(ut, &iterator, &status));
}

void Text::openReplaceable(icu::Replaceable& text, UErrorCode& status) {
    if (U_FAILURE(status)) return;
    adopt(ut, utext_openReplaceable(ut, &text, &status));
}

Text Text::newUTF8(const std::string& text, UErrorCode& status) {
    Text result;
    result.openUTF8(text, status);
    // Moving the result out is cheap and keeps the UText valid, because ICU allocated it on the
    // heap and only the pointer changes hands.
    return result;
}

Text Text::clone(bool deep, bool readOnly, UErrorCode& status) const {
    if (U_FAILURE(status)) return Text();
    UText* copied = ut == nullptr ? nullptr : utext_clone(nullptr, ut, deep, readOnly, &status);
    // Replaces whatever error ICU reported, so callers see one code for every clone that yields
    // nothing.
    if (copied == nullptr) status = U_UNSUPPORTED_ERROR;
    return Text(copied);
}

void Text::copy(long start, long limit, long destIndex, bool move, UErrorCode& status) {
    if (!usable(ut, status)) return;
    utext_copy(ut, start, limit, destIndex, move, &status);
}

int32_t Text::extract(long start, long limit, char16_t* dest, int destCapacity, UErrorCode& status) {
    if (!usable(ut, status)) return 0;
    // With too small a buffer ICU still returns the full length and sets U_BUFFER_OVERFLOW_ERROR:
    // five units into a capacity of 3 return 5. Reset the status before retrying with a larger
    // buffer, or usable will refuse the call.
    return utext_extract(ut, start, limit, dest, destCapacity, &status);
}

int32_t Text::replace(long start, long limit, char16_t const* replacement, int length, UErrorCode& status) {
    if (!usable(ut, status)) return 0;
    // Replacing three units of a UnicodeString with five returns 2; a shorter replacement returns
    // a negative number.
    return utext_replace(ut, start, limit, replacement, length, &status);
}

void Text::setup(int extraSpace, UErrorCode& status) {
    // On an empty handle ICU would allocate a UText without provider functions, which could
    // neither be used nor closed; the handle refuses instead.
    if (!usable(ut, status)) return;
    utext_setup(ut, extraSpace, &status);
}

void Text::freeze() {
    if (ut != nullptr) utext_freeze(ut);
}

// Indexes are in the units of the underlying storage, so in UTF-8 "é!" the "!" is at 2. The call
// also moves the iteration position, which is why it isn't const. U_SENTINEL is also ICU's answer
// for an index outside the text, so loops that stop on it end at once on an empty handle.
UChar32 Text::char32At(long nativeIndex) { return ut == nullptr ? U_SENTINEL : utext_char32At(ut, nativeIndex); }

UChar32 Text::current32() { return ut == nullptr ? U_SENTINEL : utext_current32(ut); }

UChar32 Text::next32() { return ut == nullptr ? U_SENTINEL : utext_next32(ut); }

UChar32 Text::previous32() { return ut == nullptr ? U_SENTINEL : utext_previous32(ut); }

UChar32 Text::next32From(long nativeIndex) { return ut == nullptr ? U_SENTINEL : utext_next32From(ut, nativeIndex); }

UChar32 Text::previous32From(long nativeIndex) {
    return ut == nullptr ? U_SENTINEL : utext_previous32From(ut, nativeIndex);
}

int64_t Text::getNativeIndex() { return ut == nullptr ? 0 : utext_getNativeIndex(ut); }

int64_t Text::getPreviousNativeIndex() { return ut == nullptr ? 0 : utext_getPreviousNativeIndex(ut); }

void Text::setNativeIndex(long nativeIndex) {
    if (ut != nullptr) utext_setNativeIndex(ut, nativeIndex);
}

bool Text::moveIndex32(int delta) { return ut != nullptr && utext_moveIndex32(ut, delta) != 0; }

int64_t Text::nativeLength() { return ut == nullptr ? 0 : utext_nativeLength(ut); }

bool Text::hasMetaData() const { return ut != nullptr && utext_hasMetaData(ut) != 0; }

bool Text::isLengthExpensive() const { return ut != nullptr && utext_isLengthExpensive(ut) != 0; }

bool Text::isWritable() const { return ut != nullptr && utext_isWritable(ut) != 0; }

// Compares identity and position, not content: handles on two separate strings with the same bytes
// are unequal, as are handles on one string at different indexes.
bool Text::operator==(const Text& other) const { return utext_equals(ut, other.ut) != 0; }

}  // namespace zyn::icuext
