#include "jni_string.hpp"

#include <cstddef>

namespace utils {

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isLead(jchar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isTrail(jchar u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string j2std_string(JNIEnv* env, jobject string) {
    if (env == nullptr || string == nullptr) return {};
    auto* javaString = static_cast<jstring>(string);
    // The VM's UTF-16 units, converted here: GetStringUTFChars would give modified UTF-8
    // (U+0000 as C0 80, supplementary characters as two three-byte surrogates).
    const jsize length = env->GetStringLength(javaString);
    const jchar* units = env->GetStringChars(javaString, nullptr);
    // Null only when the VM ran out of memory; its OutOfMemoryError stays pending for the
    // Java caller.
    if (units == nullptr) return {};
    std::string result;
    try {
        result.reserve(static_cast<std::size_t>(length));
        for (jsize i = 0; i < length; ++i) {
            const jchar u = units[i];
            if (isLead(u) && i + 1 < length && isTrail(units[i + 1])) {
                appendUtf8(result, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
                ++i;
            } else if (isLead(u) || isTrail(u)) {
                // An unpaired surrogate has no UTF-8 form; U+FFFD keeps the position visible
                // without producing ill-formed output.
                appendUtf8(result, 0xFFFD);
            } else {
                appendUtf8(result, u);
            }
        }
    } catch (...) {
        result.clear();
    }
    env->ReleaseStringChars(javaString, units);
    return result;
}

}  // namespace utils
