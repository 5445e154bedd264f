// JNI glue of the Java class org.zynkey.nlp.NlpSession (java/org/zynkey/nlp/): converts the
// arguments, calls the session and converts the results back. The Java class checks for null
// arguments and closed sessions before calling in; the glue checks again, so that no call can
// reach a null pointer.
//
// Strings: Java hands over UTF-16; utils::j2std_string makes UTF-8 of it (supplementary
// characters as one four-byte sequence, an unpaired surrogate as U+FFFD), and results go back
// through ICU's UTF-8 to UTF-16 conversion (ill-formed bytes as U+FFFD) and NewString. The
// VM's own "modified UTF-8" (GetStringUTFChars, NewStringUTF) is never used: it encodes
// supplementary characters as two three-byte surrogates.
//
// No C++ exception crosses into the VM: every entry catches everything and throws a Java
// exception instead (see throwPending).
#include <jni.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include "jni_string.hpp"
#include "nlp/latin/latin_nlp_session.hpp"

namespace {

using zyn::nlp::LatinNlpSession;

// What a handle points to: the session, and why its user dictionary could not be read when it
// was opened (empty when it could).
struct OpenSession {
    LatinNlpSession session;
    std::string userDictionaryProblem;
};

// Thrown inside the glue when a Java exception is already pending (the VM failed a call).
struct JavaExceptionPending {};

// What a std::runtime_error means for the call: a file that could not be read or written
// (java.io.IOException), or a failed request (IllegalStateException).
enum class RuntimeErrorMeans { io, state };

void throwJava(JNIEnv* env, const char* className, const char* message) {
    if (env->ExceptionCheck()) return;
    jclass type = env->FindClass(className);
    if (type == nullptr) return;  // NoClassDefFoundError is pending
    env->ThrowNew(type, message);
    env->DeleteLocalRef(type);
}

// Turns the exception being handled into a pending Java exception. Call only from a catch block.
void throwPending(JNIEnv* env, RuntimeErrorMeans means) {
    try {
        throw;
    } catch (const JavaExceptionPending&) {
    } catch (const std::bad_alloc&) {
        throwJava(env, "java/lang/OutOfMemoryError", "out of memory in libzynkey-native");
    } catch (const nlohmann::json::exception& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::invalid_argument& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::out_of_range& e) {
        throwJava(env, "java/lang/IllegalArgumentException", e.what());
    } catch (const std::runtime_error& e) {
        throwJava(env, means == RuntimeErrorMeans::io ? "java/io/IOException" : "java/lang/IllegalStateException",
                  e.what());
    } catch (const std::exception& e) {
        throwJava(env, "java/lang/IllegalStateException", e.what());
    } catch (...) {
        throwJava(env, "java/lang/IllegalStateException", "unknown failure in libzynkey-native");
    }
}

void checkPending(JNIEnv* env) {
    if (env->ExceptionCheck()) throw JavaExceptionPending{};
}

std::string toUtf8(JNIEnv* env, jstring text, const char* name) {
    if (text == nullptr) {
        throwJava(env, "java/lang/NullPointerException", name);
        throw JavaExceptionPending{};
    }
    std::string result = utils::j2std_string(env, text);
    checkPending(env);  // the VM could not hand the characters over
    return result;
}

std::vector<std::string> toUtf8(JNIEnv* env, jobjectArray words, const char* name, const char* elementName) {
    if (words == nullptr) {
        throwJava(env, "java/lang/NullPointerException", name);
        throw JavaExceptionPending{};
    }
    const jsize count = env->GetArrayLength(words);
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        auto word = static_cast<jstring>(env->GetObjectArrayElement(words, i));
        checkPending(env);
        std::string text;
        try {
            text = toUtf8(env, word, elementName);
        } catch (...) {
            env->DeleteLocalRef(word);
            throw;
        }
        env->DeleteLocalRef(word);
        result.push_back(std::move(text));
    }
    return result;
}

jstring toJava(JNIEnv* env, const std::string& text) {
    const icu::UnicodeString units = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (units.isBogus()) throw std::bad_alloc();
    jstring result = env->NewString(reinterpret_cast<const jchar*>(units.getBuffer()), units.length());
    checkPending(env);
    return result;
}

jobjectArray toJava(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass stringClass = env->FindClass("java/lang/String");
    checkPending(env);
    jobjectArray result = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    checkPending(env);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        jstring text = toJava(env, texts[i]);
        env->SetObjectArrayElement(result, static_cast<jsize>(i), text);
        env->DeleteLocalRef(text);
    }
    return result;
}

OpenSession& openSessionOf(JNIEnv* env, jlong handle) {
    if (handle == 0) {
        throwJava(env, "java/lang/IllegalStateException", "the session is closed");
        throw JavaExceptionPending{};
    }
    return *reinterpret_cast<OpenSession*>(static_cast<intptr_t>(handle));
}

LatinNlpSession& sessionOf(JNIEnv* env, jlong handle) { return openSessionOf(env, handle).session; }

zyn::nlp::LatinDictionary& userDictionaryOf(LatinNlpSession& session) {
    if (session.state.dictionaries.empty() || session.state.dictionaries[0] == nullptr) {
        throw std::logic_error("the session has no user dictionary");
    }
    return *session.state.dictionaries[0];
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_org_zynkey_nlp_NlpSession_nativeOpen(JNIEnv* env, jclass, jstring configPath) {
    try {
        const std::string path = toUtf8(env, configPath, "configPath");
        auto open = std::make_unique<OpenSession>();
        try {
            open->session.loadConfigFromFile(path);
        } catch (const zyn::nlp::UserDictionaryUnreadable& e) {
            // The session is loaded all the same, with an empty user dictionary; the Java side
            // asks for the reason.
            open->userDictionaryProblem = e.what();
        }
        return static_cast<jlong>(reinterpret_cast<intptr_t>(open.release()));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::io);
        return 0;
    }
}

JNIEXPORT void JNICALL Java_org_zynkey_nlp_NlpSession_nativeClose(JNIEnv*, jclass, jlong handle) {
    delete reinterpret_cast<OpenSession*>(static_cast<intptr_t>(handle));
}

JNIEXPORT jstring JNICALL Java_org_zynkey_nlp_NlpSession_nativeUserDictionaryProblem(JNIEnv* env, jclass,
                                                                                      jlong handle) {
    try {
        const OpenSession& open = openSessionOf(env, handle);
        return open.userDictionaryProblem.empty() ? nullptr : toJava(env, open.userDictionaryProblem);
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT jobject JNICALL Java_org_zynkey_nlp_NlpSession_nativeSpell(JNIEnv* env, jclass, jlong handle, jstring word,
                                                                      jobjectArray previousWords, jint flags) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        const std::string text = toUtf8(env, word, "word");
        const std::vector<std::string> previous = toUtf8(env, previousWords, "previousWords", "previousWords element");
        const zyn::nlp::SpellingResult result = session.spell(text, previous, zyn::nlp::SuggestionRequestFlags(flags));

        jobjectArray suggestions = toJava(env, result.suggestions);
        jclass resultClass = env->FindClass("org/zynkey/nlp/SpellingResult");
        checkPending(env);
        jmethodID init = env->GetMethodID(resultClass, "<init>", "(I[Ljava/lang/String;)V");
        checkPending(env);
        jobject out = env->NewObject(resultClass, init, static_cast<jint>(result.suggestionAttributes), suggestions);
        env->DeleteLocalRef(resultClass);
        env->DeleteLocalRef(suggestions);
        return out;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT jobjectArray JNICALL Java_org_zynkey_nlp_NlpSession_nativeSuggest(JNIEnv* env, jclass, jlong handle,
                                                                             jstring word, jobjectArray previousWords,
                                                                             jint flags) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        const std::string text = toUtf8(env, word, "word");
        const std::vector<std::string> previous = toUtf8(env, previousWords, "previousWords", "previousWords element");
        std::vector<std::unique_ptr<zyn::nlp::SuggestionCandidate>> candidates;
        session.suggest(text, previous, zyn::nlp::SuggestionRequestFlags(flags), candidates);

        jclass candidateClass = env->FindClass("org/zynkey/nlp/SuggestionCandidate");
        checkPending(env);
        jmethodID init = env->GetMethodID(candidateClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;DZZ)V");
        checkPending(env);
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(candidates.size()), candidateClass, nullptr);
        checkPending(env);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const zyn::nlp::SuggestionCandidate& c = *candidates[i];
            jstring candidateText = toJava(env, c.text);
            jstring secondaryText = toJava(env, c.secondaryText);
            jobject candidate = env->NewObject(candidateClass, init, candidateText, secondaryText,
                                               static_cast<jdouble>(c.confidence),
                                               static_cast<jboolean>(c.isEligibleForAutoCommit),
                                               static_cast<jboolean>(c.isEligibleForUserRemoval));
            env->DeleteLocalRef(candidateText);
            env->DeleteLocalRef(secondaryText);
            checkPending(env);
            env->SetObjectArrayElement(out, static_cast<jsize>(i), candidate);
            env->DeleteLocalRef(candidate);
        }
        env->DeleteLocalRef(candidateClass);
        return out;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT void JNICALL Java_org_zynkey_nlp_NlpSession_nativeTrain(JNIEnv* env, jclass, jlong handle,
                                                                   jobjectArray sentence, jint ngramLevel) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        const std::vector<std::string> words = toUtf8(env, sentence, "sentence", "sentence element");
        session.train(&userDictionaryOf(session), words, static_cast<int>(ngramLevel));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
    }
}

JNIEXPORT void JNICALL Java_org_zynkey_nlp_NlpSession_nativeSaveUserDictionary(JNIEnv* env, jclass, jlong handle) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        userDictionaryOf(session);  // the same error as the other calls when there is none
        // Through the session, so that the save keeps to its lock: requests on other threads
        // go on, training waits.
        session.persistDictionary(0);
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::io);
    }
}

}  // extern "C"
