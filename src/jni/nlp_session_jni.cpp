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
// An unpaired surrogate has no UTF-8 form: in a request it is read as U+FFFD (a spell check or
// a suggestion for such a word finds nothing, and a text keeps its positions), but a word
// holding one is never learnt (train skips it) nor forgotten, so the word "\uFFFD" never enters
// a dictionary through the Java API.
//
// Lifetime: the Java side (SessionHandle) counts the calls in flight and calls nativeClose once
// no call runs and none can start, so no entry here ever sees a freed session; the glue only
// guards against a 0 handle. Calls of one session run on several threads at once; the session's
// own lock orders them.
//
// No C++ exception crosses into the VM: every entry catches everything and throws a Java
// exception instead (see throwPending).
#include <jni.h>

#include <atomic>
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
#include "nlp/latin/session_contents.hpp"
#include "nlp/latin/text_spell_check.hpp"

namespace {

using zyn::nlp::LatinNlpSession;

// The sessions opened and not freed yet, in the whole process (NlpSession.nativeLiveSessions,
// for the tests of freeing).
std::atomic<int> liveSessions{0};

// What a handle points to: the session, and why its user dictionary could not be read when it
// was opened (empty when it could).
struct OpenSession {
    LatinNlpSession session;
    std::string userDictionaryProblem;

    OpenSession() { liveSessions.fetch_add(1); }
    ~OpenSession() { liveSessions.fetch_sub(1); }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;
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

// True when the Java string holds a surrogate that is not part of a pair.
bool hasUnpairedSurrogate(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    checkPending(env);
    if (units == nullptr) throw std::bad_alloc();
    bool unpaired = false;
    for (jsize i = 0; i < length && !unpaired; ++i) {
        const jchar u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else {
            unpaired = u >= 0xD800 && u <= 0xDFFF;
        }
    }
    env->ReleaseStringChars(text, units);
    return unpaired;
}

// The words of a Java array that training may learn: those without an unpaired surrogate.
std::vector<std::string> learnableWords(JNIEnv* env, jobjectArray words) {
    if (words == nullptr) {
        throwJava(env, "java/lang/NullPointerException", "sentence");
        throw JavaExceptionPending{};
    }
    const jsize count = env->GetArrayLength(words);
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        auto word = static_cast<jstring>(env->GetObjectArrayElement(words, i));
        checkPending(env);
        try {
            if (word != nullptr && hasUnpairedSurrogate(env, word)) {
                env->DeleteLocalRef(word);
                continue;
            }
            result.push_back(toUtf8(env, word, "sentence element"));
        } catch (...) {
            env->DeleteLocalRef(word);
            throw;
        }
        env->DeleteLocalRef(word);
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

// Local references of a class and its constructor, found by name.
struct JavaClass {
    JNIEnv* env;
    jclass type = nullptr;
    jmethodID init = nullptr;

    JavaClass(JNIEnv* e, const char* name, const char* signature) : env(e) {
        type = env->FindClass(name);
        checkPending(env);
        init = env->GetMethodID(type, "<init>", signature);
        if (init == nullptr) env->DeleteLocalRef(type);
        checkPending(env);
    }
    ~JavaClass() { env->DeleteLocalRef(type); }
    JavaClass(const JavaClass&) = delete;
    JavaClass& operator=(const JavaClass&) = delete;
};

jobject toJava(JNIEnv* env, const zyn::nlp::SpellingResult& result) {
    jobjectArray suggestions = toJava(env, result.suggestions);
    const JavaClass resultClass(env, "org/zynkey/nlp/SpellingResult", "(I[Ljava/lang/String;)V");
    jobject out = env->NewObject(resultClass.type, resultClass.init, static_cast<jint>(result.suggestionAttributes),
                                 suggestions);
    env->DeleteLocalRef(suggestions);
    checkPending(env);
    return out;
}

zyn::nlp::TextSpellCheckOptions textOptions(jboolean exactCase, jboolean initialCapitalAnywhere) {
    zyn::nlp::TextSpellCheckOptions options;
    options.exactCase = exactCase != JNI_FALSE;
    options.initialCapitalAnywhere = initialCapitalAnywhere != JNI_FALSE;
    return options;
}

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
        // The file system would read the name up to the NUL: another file than the one named.
        if (path.find('\0') != std::string::npos) throw std::invalid_argument("configPath holds a NUL character");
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

JNIEXPORT jint JNICALL Java_org_zynkey_nlp_NlpSession_nativeLiveSessions(JNIEnv*, jclass) {
    return static_cast<jint>(liveSessions.load());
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
        return toJava(env, session.spell(text, previous, zyn::nlp::SuggestionRequestFlags(flags)));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT jobject JNICALL Java_org_zynkey_nlp_NlpSession_nativeSpellTextWord(JNIEnv* env, jclass, jlong handle,
                                                                              jstring word, jobjectArray previousWords,
                                                                              jint position, jint flags,
                                                                              jboolean exactCase,
                                                                              jboolean initialCapitalAnywhere) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        const std::string text = toUtf8(env, word, "word");
        const std::vector<std::string> previous = toUtf8(env, previousWords, "previousWords", "previousWords element");
        if (position < 0 || position > 2) throw std::invalid_argument("position must be 0 to 2");
        return toJava(env, zyn::nlp::spellTextWord(session, text, previous, static_cast<zyn::nlp::WordPosition>(position),
                                                   zyn::nlp::SuggestionRequestFlags(flags),
                                                   textOptions(exactCase, initialCapitalAnywhere)));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT jobjectArray JNICALL Java_org_zynkey_nlp_NlpSession_nativeSpellText(JNIEnv* env, jclass, jlong handle,
                                                                               jstring text, jint flags,
                                                                               jboolean exactCase,
                                                                               jboolean initialCapitalAnywhere) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        // An unpaired surrogate becomes U+FFFD: one UTF-16 unit for one, so the offsets the
        // library counts are those of the Java string.
        const std::string utf8 = toUtf8(env, text, "text");
        const std::vector<zyn::nlp::TextWordSpelling> words = zyn::nlp::spellText(
            session, utf8, zyn::nlp::SuggestionRequestFlags(flags), textOptions(exactCase, initialCapitalAnywhere));
        const JavaClass wordClass(env, "org/zynkey/nlp/TextWordSpelling",
                                  "(IILjava/lang/String;ZLorg/zynkey/nlp/SpellingResult;)V");
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(words.size()), wordClass.type, nullptr);
        checkPending(env);
        for (std::size_t i = 0; i < words.size(); ++i) {
            const zyn::nlp::TextWordSpelling& w = words[i];
            jstring wordText = toJava(env, w.word);
            jobject result = toJava(env, w.result);
            jobject item = env->NewObject(wordClass.type, wordClass.init, static_cast<jint>(w.utf16Offset),
                                          static_cast<jint>(w.utf16Length), wordText,
                                          static_cast<jboolean>(w.sentenceStart), result);
            env->DeleteLocalRef(wordText);
            env->DeleteLocalRef(result);
            checkPending(env);
            env->SetObjectArrayElement(out, static_cast<jsize>(i), item);
            env->DeleteLocalRef(item);
        }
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
        jmethodID init = env->GetMethodID(candidateClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;DZZZ)V");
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
                                               static_cast<jboolean>(c.isEligibleForUserRemoval),
                                               static_cast<jboolean>(c.isTypedWord));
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
        const std::vector<std::string> words = learnableWords(env, sentence);
        // The levels a request can use (ngramLimit is four bits): a higher level only costs
        // time and memory under the session's lock.
        if (ngramLevel < 0 || ngramLevel > 15) throw std::invalid_argument("ngramLevel must be 0 to 15");
        session.train(&userDictionaryOf(session), words, static_cast<int>(ngramLevel));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
    }
}

JNIEXPORT void JNICALL Java_org_zynkey_nlp_NlpSession_nativeTrainChosen(JNIEnv* env, jclass, jlong handle,
                                                                         jobjectArray sentence, jint ngramLevel,
                                                                         jintArray chosen) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        if (chosen == nullptr) {
            throwJava(env, "java/lang/NullPointerException", "chosen");
            return;
        }
        if (ngramLevel < 0 || ngramLevel > 15) throw std::invalid_argument("ngramLevel must be 0 to 15");
        // The positions of the learnable words: a word with an unpaired surrogate is left out of
        // the sentence (learnableWords), and the positions after it move up.
        if (sentence == nullptr) {
            throwJava(env, "java/lang/NullPointerException", "sentence");
            return;
        }
        const jsize count = env->GetArrayLength(sentence);
        std::vector<std::size_t> position(static_cast<std::size_t>(count), static_cast<std::size_t>(-1));
        std::size_t next = 0;
        for (jsize i = 0; i < count; ++i) {
            auto word = static_cast<jstring>(env->GetObjectArrayElement(sentence, i));
            checkPending(env);
            const bool learnable = word == nullptr || !hasUnpairedSurrogate(env, word);
            env->DeleteLocalRef(word);
            if (learnable) position[static_cast<std::size_t>(i)] = next++;
        }
        const std::vector<std::string> words = learnableWords(env, sentence);
        const jsize chosenCount = env->GetArrayLength(chosen);
        std::vector<jint> indices(static_cast<std::size_t>(chosenCount));
        if (chosenCount > 0) env->GetIntArrayRegion(chosen, 0, chosenCount, indices.data());
        checkPending(env);
        std::vector<std::size_t> mapped;
        for (const jint index : indices) {
            if (index < 0 || index >= count) continue;
            const std::size_t at = position[static_cast<std::size_t>(index)];
            if (at != static_cast<std::size_t>(-1)) mapped.push_back(at);
        }
        session.trainChosen(&userDictionaryOf(session), words, static_cast<int>(ngramLevel), mapped);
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

JNIEXPORT jint JNICALL Java_org_zynkey_nlp_NlpSession_nativeForget(JNIEnv* env, jclass, jlong handle, jstring word) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        if (word != nullptr && hasUnpairedSurrogate(env, word)) return 0;
        switch (session.forget(toUtf8(env, word, "word"))) {
            case LatinNlpSession::ForgetOutcome::nothingToForget: return 0;
            case LatinNlpSession::ForgetOutcome::removed: return 1;
            case LatinNlpSession::ForgetOutcome::blocked: return 2;
        }
        return 0;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return 0;
    }
}

JNIEXPORT jboolean JNICALL Java_org_zynkey_nlp_NlpSession_nativeUnforget(JNIEnv* env, jclass, jlong handle,
                                                                          jstring word) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        if (word != nullptr && hasUnpairedSurrogate(env, word)) return JNI_FALSE;
        return session.unforget(toUtf8(env, word, "word")) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return JNI_FALSE;
    }
}

JNIEXPORT jobjectArray JNICALL Java_org_zynkey_nlp_NlpSession_nativeShortcuts(JNIEnv* env, jclass, jlong handle) {
    try {
        const std::vector<zyn::nlp::ShortcutEntry> shortcuts = zyn::nlp::listShortcuts(sessionOf(env, handle));
        const JavaClass shortcutClass(env, "org/zynkey/nlp/Shortcut", "(Ljava/lang/String;Ljava/lang/String;I)V");
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(shortcuts.size()), shortcutClass.type, nullptr);
        checkPending(env);
        for (std::size_t i = 0; i < shortcuts.size(); ++i) {
            jstring shortcut = toJava(env, shortcuts[i].shortcut);
            jstring expansion = toJava(env, shortcuts[i].expansion);
            jobject item = env->NewObject(shortcutClass.type, shortcutClass.init, shortcut, expansion,
                                          static_cast<jint>(shortcuts[i].dictionaryId));
            env->DeleteLocalRef(shortcut);
            env->DeleteLocalRef(expansion);
            checkPending(env);
            env->SetObjectArrayElement(out, static_cast<jsize>(i), item);
            env->DeleteLocalRef(item);
        }
        return out;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

JNIEXPORT void JNICALL Java_org_zynkey_nlp_NlpSession_nativeSetShortcut(JNIEnv* env, jclass, jlong handle,
                                                                         jstring shortcut, jstring expansion) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        if ((shortcut != nullptr && hasUnpairedSurrogate(env, shortcut)) ||
            (expansion != nullptr && hasUnpairedSurrogate(env, expansion))) {
            throw std::invalid_argument("A shortcut cannot hold an unpaired surrogate");
        }
        const std::string text = toUtf8(env, shortcut, "shortcut");
        zyn::nlp::setShortcut(session, text, toUtf8(env, expansion, "expansion"));
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
    }
}

JNIEXPORT jboolean JNICALL Java_org_zynkey_nlp_NlpSession_nativeRemoveShortcut(JNIEnv* env, jclass, jlong handle,
                                                                                jstring shortcut) {
    try {
        LatinNlpSession& session = sessionOf(env, handle);
        if (shortcut != nullptr && hasUnpairedSurrogate(env, shortcut)) return JNI_FALSE;
        return zyn::nlp::removeShortcut(session, toUtf8(env, shortcut, "shortcut")) ? JNI_TRUE : JNI_FALSE;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return JNI_FALSE;
    }
}

JNIEXPORT jobjectArray JNICALL Java_org_zynkey_nlp_NlpSession_nativeDictionaries(JNIEnv* env, jclass, jlong handle) {
    try {
        const std::vector<zyn::nlp::DictionaryDescription> dictionaries =
            zyn::nlp::describeDictionaries(sessionOf(env, handle));
        const JavaClass infoClass(env, "org/zynkey/nlp/DictionaryInfo", "(ILjava/lang/String;JJJ)V");
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(dictionaries.size()), infoClass.type, nullptr);
        checkPending(env);
        for (std::size_t i = 0; i < dictionaries.size(); ++i) {
            const zyn::nlp::DictionaryDescription& d = dictionaries[i];
            jstring path = toJava(env, d.path.string());
            jobject item = env->NewObject(infoClass.type, infoClass.init, static_cast<jint>(d.id), path,
                                          static_cast<jlong>(d.words), static_cast<jlong>(d.ngrams),
                                          static_cast<jlong>(d.shortcuts));
            env->DeleteLocalRef(path);
            checkPending(env);
            env->SetObjectArrayElement(out, static_cast<jsize>(i), item);
            env->DeleteLocalRef(item);
        }
        return out;
    } catch (...) {
        throwPending(env, RuntimeErrorMeans::state);
        return nullptr;
    }
}

}  // extern "C"
