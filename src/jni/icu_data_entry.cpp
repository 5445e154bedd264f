// The library's only JNI entry: the host application hands over the path of the ICU common
// data file once, at start-up, through the native method
//   static native int nativeInitICUData(String path)
// of the companion object of its class ZynaApplication. The Java package part of the symbol
// comes from the build (ZYNKEY_JNI_PACKAGE, JNI-mangled, e.g. org_zynkey).
//
// The entry only converts the argument and delegates. No C++ exception may cross into the
// Java VM, so every failure becomes an ICU error code.
#include <jni.h>

#include <new>
#include <string>

#include <unicode/utypes.h>

#include "icuext/icu_data.hpp"
#include "jni_string.hpp"

#ifndef ZYNKEY_JNI_PACKAGE
#error "ZYNKEY_JNI_PACKAGE must name the JNI-mangled Java package of the host's ZynaApplication"
#endif

#define ZYN_JNI_PASTE(prefix, package, suffix) prefix##package##suffix
#define ZYN_JNI_NAME(prefix, package, suffix) ZYN_JNI_PASTE(prefix, package, suffix)
#define ZYN_JNI_INIT_ICU_DATA \
    ZYN_JNI_NAME(Java_, ZYNKEY_JNI_PACKAGE, _ZynaApplication_00024Companion_nativeInitICUData)

extern "C" JNIEXPORT jint JNICALL ZYN_JNI_INIT_ICU_DATA(JNIEnv* env, jobject /* companion */, jstring path) {
    // A null path is a fault of the caller, told apart from a missing file.
    if (env == nullptr || path == nullptr) return U_ILLEGAL_ARGUMENT_ERROR;
    try {
        return static_cast<jint>(zyn::icuext::loadAndSetCommonData(utils::j2std_string(env, path)));
    } catch (const std::bad_alloc&) {
        return U_MEMORY_ALLOCATION_ERROR;
    } catch (...) {
        return U_INTERNAL_PROGRAM_ERROR;
    }
}
