package org.zynkey.nlp;

import java.io.IOException;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * A language session of libzynkey-native for the app's Java or Kotlin code: one configuration
 * (locales, base dictionaries, the user dictionary, weights), and the spell-check, suggestion
 * and training requests on it.
 *
 * <p>Strings cross as Java strings (UTF-16); the library works in UTF-8 and converts both ways,
 * supplementary characters included (an unpaired surrogate becomes U+FFFD). Failures inside the
 * library arrive as Java exceptions: {@link IOException} when a file cannot be read or written,
 * {@link IllegalArgumentException} for a malformed configuration or argument,
 * {@link IllegalStateException} for anything else, and for every call on a closed session.
 *
 * <p>The methods of one session are serialised (each holds the session's monitor), so a session
 * may be shared between threads; {@link #close} waits for a running call to end.
 */
public final class NlpSession implements AutoCloseable {
    static {
        System.loadLibrary("zynkey-native");
    }

    /** Spelling attribute: the word is in a dictionary. */
    public static final int IN_THE_DICTIONARY = 1;
    /** Spelling attribute: the word looks like a typo; the result holds corrections. */
    public static final int LOOKS_LIKE_TYPO = 2;
    /** Spelling attribute: the corrections are recommended. */
    public static final int HAS_RECOMMENDED_SUGGESTIONS = 4;
    /** Spelling attribute: the word looks like a grammar error. */
    public static final int LOOKS_LIKE_GRAMMAR_ERROR = 8;

    // The native session, 0 once closed.
    private long handle;

    private NlpSession(long handle) {
        this.handle = handle;
    }

    /**
     * Opens a session on the JSON configuration at {@code configPath}, loading its user
     * dictionary and base dictionaries (relative paths in it are read against its folder). A
     * user dictionary that does not exist yet starts empty; one that cannot be read is renamed
     * aside and the session starts with an empty one too: {@link #userDictionaryProblem} then
     * says why and where the file went.
     *
     * @throws IOException when the configuration or a dictionary cannot be read
     * @throws IllegalArgumentException when the configuration is not valid
     * @throws NullPointerException when {@code configPath} is null
     */
    public static NlpSession open(String configPath) throws IOException {
        Objects.requireNonNull(configPath, "configPath");
        return new NlpSession(nativeOpen(configPath));
    }

    /**
     * The request flags of {@link #spell} and {@link #suggest}: at most {@code suggestionLimit}
     * candidates (0 to 255), n-grams of up to {@code ngramLimit} words, the current word included
     * (0 to 15), the casing of the texts ({@code casingMode} 0 to 15: 0 unchanged, 1 title case,
     * 12 upper case), and whether offensive and hidden words may be suggested.
     */
    public static int flags(int suggestionLimit, int ngramLimit, int casingMode, boolean allowOffensive,
                            boolean allowHidden) {
        checkRange("suggestionLimit", suggestionLimit, 255);
        checkRange("ngramLimit", ngramLimit, 15);
        checkRange("casingMode", casingMode, 15);
        return suggestionLimit | (ngramLimit << 8) | (casingMode << 12) | (allowOffensive ? 1 << 16 : 0)
            | (allowHidden ? 1 << 17 : 0);
    }

    /** {@link #flags(int, int, int, boolean, boolean)} with unchanged casing, nothing offensive or hidden. */
    public static int flags(int suggestionLimit, int ngramLimit) {
        return flags(suggestionLimit, ngramLimit, 0, false, false);
    }

    /**
     * Checks the spelling of {@code word} after {@code previousWords} (oldest first).
     *
     * @throws NullPointerException when {@code word}, {@code previousWords} or one of its elements is null
     */
    public synchronized SpellingResult spell(String word, String[] previousWords, int flags) {
        checkWords(word, previousWords);
        return nativeSpell(openHandle(), word, previousWords, flags);
    }

    /**
     * The corrections, completions and next-word predictions for {@code word} after
     * {@code previousWords} (oldest first), best first.
     *
     * @throws NullPointerException when {@code word}, {@code previousWords} or one of its elements is null
     */
    public synchronized List<SuggestionCandidate> suggest(String word, String[] previousWords, int flags) {
        checkWords(word, previousWords);
        return Collections.unmodifiableList(Arrays.asList(nativeSuggest(openHandle(), word, previousWords, flags)));
    }

    /**
     * Learns from a committed sentence: raises the scores of its words, and of the n-grams of 2
     * to {@code ngramLevel} words ending at them, in the user dictionary. Empty words are skipped.
     *
     * @throws NullPointerException when {@code sentence} or one of its elements is null
     */
    public synchronized void train(String[] sentence, int ngramLevel) {
        Objects.requireNonNull(sentence, "sentence");
        for (String w : sentence) Objects.requireNonNull(w, "sentence element");
        nativeTrain(openHandle(), sentence, ngramLevel);
    }

    /**
     * Writes the user dictionary to its file (the previous file stays whole until the new one
     * has been written).
     *
     * @throws IOException when the file cannot be written
     */
    public synchronized void saveUserDictionary() throws IOException {
        nativeSaveUserDictionary(openHandle());
    }

    /**
     * Why the user dictionary could not be read when the session was opened, naming where the
     * unreadable file was moved; null when it was read (or did not exist yet).
     */
    public synchronized String userDictionaryProblem() {
        return nativeUserDictionaryProblem(openHandle());
    }

    /** True once {@link #close} has been called. */
    public synchronized boolean isClosed() {
        return handle == 0;
    }

    /** Releases the native session; unsaved training is lost. Closing again does nothing. */
    @Override
    public synchronized void close() {
        if (handle != 0) {
            final long h = handle;
            handle = 0;
            nativeClose(h);
        }
    }

    private long openHandle() {
        if (handle == 0) throw new IllegalStateException("the session is closed");
        return handle;
    }

    private static void checkWords(String word, String[] previousWords) {
        Objects.requireNonNull(word, "word");
        Objects.requireNonNull(previousWords, "previousWords");
        for (String w : previousWords) Objects.requireNonNull(w, "previousWords element");
    }

    private static void checkRange(String name, int value, int max) {
        if (value < 0 || value > max) {
            throw new IllegalArgumentException(name + " must be 0 to " + max + ", not " + value);
        }
    }

    private static native long nativeOpen(String configPath) throws IOException;
    private static native void nativeClose(long handle);
    private static native String nativeUserDictionaryProblem(long handle);
    private static native SpellingResult nativeSpell(long handle, String word, String[] previousWords, int flags);
    private static native SuggestionCandidate[] nativeSuggest(long handle, String word, String[] previousWords,
                                                              int flags);
    private static native void nativeTrain(long handle, String[] sentence, int ngramLevel);
    private static native void nativeSaveUserDictionary(long handle) throws IOException;
}
