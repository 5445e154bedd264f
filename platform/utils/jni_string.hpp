// Conversion of Java strings for native code. Stands in for the host application's own
// native utility library (libutils.so), which provides the same function on the phone; built as
// libzynkey-utils-standin.so so that it never takes the place of a library named libutils.so.
#pragma once

#include <jni.h>

#include <string>

namespace utils {

// The characters of the Java string `string` (a java.lang.String) as UTF-8: characters
// outside the BMP become one four-byte sequence, U+0000 the single byte 0x00. An unpaired
// surrogate becomes U+FFFD REPLACEMENT CHARACTER, so the result is always well-formed UTF-8.
// A null string, or a string the VM cannot hand over, gives the empty string. Raises no
// exception.
std::string j2std_string(JNIEnv* env, jobject string);

}  // namespace utils
