// Test-only JNI library: hands the UTF-8 bytes utils::j2std_string makes of a Java string back
// to Java, so that the JVM test can check them.
#include <jni.h>

#include <string>

#include "jni_string.hpp"

extern "C" JNIEXPORT jbyteArray JNICALL Java_org_zynkey_JniStringProbe_utf8Bytes(JNIEnv* env, jclass,
                                                                                  jstring text) {
    const std::string bytes = utils::j2std_string(env, text);
    jbyteArray out = env->NewByteArray(static_cast<jsize>(bytes.size()));
    if (out == nullptr) return nullptr;
    env->SetByteArrayRegion(out, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    return out;
}
