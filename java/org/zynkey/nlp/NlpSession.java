package org.zynkey.nlp;

import java.io.IOException;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;

import org.jetbrains.annotations.NotNull;
import org.jetbrains.annotations.Nullable;

/**
 * A language session of libzynkey-native for the app's Java or Kotlin code: one configuration
 * (locales, base dictionaries, the user dictionary, weights), and the spell-check, suggestion,
 * training, forgetting and shortcut requests on it.
 *
 * <p>Strings cross as Java strings (UTF-16); the library works in UTF-8 and converts both ways,
 * supplementary characters included. An unpaired surrogate is read as U+FFFD in a request (it
 * keeps its one position in a text), and a word holding one is never learnt, forgotten or made a
 * shortcut. Failures inside the library arrive as Java exceptions: {@link IOException} when a
 * file cannot be read or written, {@link IllegalArgumentException} for a malformed
 * configuration or argument, {@link NullPointerException} for a null argument, and
 * {@link IllegalStateException} for anything else and for every call on a closed session.
 *
 * <p>Threads: a session may be shared between threads, and its calls run at once. Spell checks,
 * suggestions, listings and saves only read the session and never wait for each other; training,
 * forgetting and shortcut changes wait until no other call runs, and the others wait for them
 * (the native session's reader-writer lock). {@link #close} never waits: the native session is
 * freed once the calls running on other threads have returned, and every call after it throws
 * {@link IllegalStateException}. A session that is dropped without {@link #close} is freed
 * when the collector finds it unreachable; closing it explicitly frees its memory sooner.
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

    /** The highest n-gram level of {@link #train}: the highest level a request can use. */
    public static final int MAX_NGRAM_LEVEL = 15;

    private final SessionHandle handle;
    private final SessionCleaner.Cleanup cleanup;

    private NlpSession(long nativeHandle) {
        handle = new SessionHandle(nativeHandle);
        cleanup = SessionCleaner.register(this, handle);
    }

    /**
     * Opens a session on the JSON configuration at {@code configPath}, loading its user
     * dictionary and base dictionaries (relative paths in it are read against its folder). A
     * user dictionary that does not exist yet starts empty; one that cannot be read is renamed
     * aside and the session starts with an empty one too: {@link #userDictionaryProblem} then
     * says why and where the file went.
     *
     * @throws IOException when the configuration or a dictionary cannot be read
     * @throws IllegalArgumentException when the configuration is not valid, or the path holds a
     *     NUL character (no file has such a name)
     * @throws NullPointerException when {@code configPath} is null
     */
    @NotNull
    public static NlpSession open(@NotNull String configPath) throws IOException {
        requireNonNull(configPath, "configPath");
        if (configPath.indexOf('\u0000') >= 0) {
            throw new IllegalArgumentException("configPath holds a NUL character");
        }
        return new NlpSession(nativeOpen(configPath));
    }

    /**
     * The packed request flags of {@link #spell} and {@link #suggest}: at most
     * {@code suggestionLimit} candidates (0 to 255), n-grams of up to {@code ngramLimit} words,
     * the current word included (0 to 15), the casing of the texts ({@code casingMode} 0 to 15:
     * 0 unchanged, 1 title case, 12 upper case), and whether offensive and hidden words may be
     * suggested. {@link RequestOptions} is the same as a builder.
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

    // --- Spell checking -------------------------------------------------------------------

    /**
     * Checks the spelling of {@code word} exactly as typed (its case counts) after
     * {@code previousWords} (oldest first). For a spell checker of running text use
     * {@link #spellWordInText} or {@link #spellText}.
     *
     * @throws NullPointerException when {@code word}, {@code previousWords} or one of its elements is null
     */
    @NotNull
    public SpellingResult spell(@NotNull String word, @NotNull String[] previousWords, int flags) {
        checkWords(word, previousWords);
        final long h = handle.acquire();
        try {
            return nativeSpell(h, word, previousWords, flags);
        } finally {
            handle.release();
        }
    }

    /** {@link #spell(String, String[], int)} with the options as {@link RequestOptions}. */
    @NotNull
    public SpellingResult spell(@NotNull String word, @NotNull String[] previousWords, @NotNull RequestOptions options) {
        return spell(word, previousWords, requireNonNull(options, "options").toFlags());
    }

    /**
     * Checks one word of running text, as a keyboard's spell checker does: possessives,
     * acronyms and hyphenated compounds of held words are valid, and so are held words with an
     * initial capital where a sentence starts ({@code position}; anywhere with
     * {@link RequestOptions.Builder#initialCapitalAnywhere}) and in capitals; numbers, URLs,
     * e-mail addresses, emoji and symbols are not words to check (attributes 0). Corrections
     * keep the typed casing, and {@link #HAS_RECOMMENDED_SUGGESTIONS} is set when the first of
     * them is confident (the ranking's auto-commit rule). {@code previousWords}: the words before
     * it in its sentence, oldest first.
     *
     * @throws NullPointerException when an argument or an element of {@code previousWords} is null
     */
    @NotNull
    public SpellingResult spellWordInText(@NotNull String word, @NotNull String[] previousWords,
                                          @NotNull WordPosition position, @NotNull RequestOptions options) {
        checkWords(word, previousWords);
        requireNonNull(position, "position");
        requireNonNull(options, "options");
        final long h = handle.acquire();
        try {
            return nativeSpellTextWord(h, word, previousWords, position.ordinal(), options.toFlags(),
                                       options.exactCase(), options.initialCapitalAnywhere());
        } finally {
            handle.release();
        }
    }

    /**
     * Splits {@code text} into words and checks each as {@link #spellWordInText} does, with its
     * position in its sentence and the words before it in the sentence as context: what an
     * Android {@code SpellCheckerService} answers in {@code onGetSentenceSuggestionsMultiple}.
     * Offsets and lengths are in UTF-16 code units of {@code text}. Words that are not checked
     * (numbers, URLs, e-mail addresses, emoji, symbols) are not listed.
     *
     * @throws NullPointerException when an argument is null
     */
    @NotNull
    public List<TextWordSpelling> spellText(@NotNull String text, @NotNull RequestOptions options) {
        requireNonNull(text, "text");
        requireNonNull(options, "options");
        final long h = handle.acquire();
        try {
            return list(nativeSpellText(h, text, options.toFlags(), options.exactCase(),
                                        options.initialCapitalAnywhere()));
        } finally {
            handle.release();
        }
    }

    // --- Suggestions ----------------------------------------------------------------------

    /**
     * The corrections, completions and next-word predictions for {@code word} after
     * {@code previousWords} (oldest first), best first (an unmodifiable list).
     *
     * @throws NullPointerException when {@code word}, {@code previousWords} or one of its elements is null
     */
    @NotNull
    public List<SuggestionCandidate> suggest(@NotNull String word, @NotNull String[] previousWords, int flags) {
        checkWords(word, previousWords);
        final long h = handle.acquire();
        try {
            return list(nativeSuggest(h, word, previousWords, flags));
        } finally {
            handle.release();
        }
    }

    /** {@link #suggest(String, String[], int)} with the options as {@link RequestOptions}. */
    @NotNull
    public List<SuggestionCandidate> suggest(@NotNull String word, @NotNull String[] previousWords,
                                             @NotNull RequestOptions options) {
        return suggest(word, previousWords, requireNonNull(options, "options").toFlags());
    }

    // --- Learning and forgetting ----------------------------------------------------------

    /**
     * Learns from a committed sentence: raises the scores of its words, and of the n-grams of 2
     * to {@code ngramLevel} words ending at them, in the user dictionary. Empty words, words
     * holding a control character or an unpaired surrogate, and words longer than a word can be
     * are skipped, as if they were not in the sentence.
     *
     * @throws NullPointerException when {@code sentence} or one of its elements is null
     * @throws IllegalArgumentException when {@code ngramLevel} is not 0 to {@link #MAX_NGRAM_LEVEL}
     */
    public void train(@NotNull String[] sentence, int ngramLevel) {
        requireNonNull(sentence, "sentence");
        for (String w : sentence) requireNonNull(w, "sentence element");
        checkRange("ngramLevel", ngramLevel, MAX_NGRAM_LEVEL);
        final long h = handle.acquire();
        try {
            nativeTrain(h, sentence, ngramLevel);
        } finally {
            handle.release();
        }
    }

    /**
     * {@link #train}, where the user chose the words at the positions {@code chosen} of the
     * sentence explicitly (picked them from the suggestion strip, or kept what they typed): with
     * the configuration's learning key "evidence", such a word counts as a word at once instead of
     * after repeated use. Positions outside the sentence are ignored.
     *
     * @throws NullPointerException when {@code sentence}, one of its elements or {@code chosen} is null
     * @throws IllegalArgumentException when {@code ngramLevel} is not 0 to {@link #MAX_NGRAM_LEVEL}
     */
    public void trainChosen(@NotNull String[] sentence, int ngramLevel, @NotNull int[] chosen) {
        requireNonNull(sentence, "sentence");
        for (String w : sentence) requireNonNull(w, "sentence element");
        requireNonNull(chosen, "chosen");
        checkRange("ngramLevel", ngramLevel, MAX_NGRAM_LEVEL);
        final long h = handle.acquire();
        try {
            nativeTrainChosen(h, sentence, ngramLevel, chosen);
        } finally {
            handle.release();
        }
    }

    /**
     * Forgets {@code word} (the long-press "remove this suggestion"): a word only the user
     * dictionary holds goes with its n-grams; a word a base dictionary holds is blocked, hidden
     * from suggestions until {@link #unforget}. Changes memory only: {@link #saveUserDictionary}
     * keeps the change. A word holding an unpaired surrogate forgets nothing.
     *
     * @throws NullPointerException when {@code word} is null
     */
    @NotNull
    public ForgetOutcome forget(@NotNull String word) {
        requireNonNull(word, "word");
        if (hasUnpairedSurrogate(word)) return ForgetOutcome.NOTHING_TO_FORGET;
        final long h = handle.acquire();
        try {
            return ForgetOutcome.values()[nativeForget(h, word)];
        } finally {
            handle.release();
        }
    }

    /**
     * Lifts the block that {@link #forget} put on a base dictionary's word; true when anything
     * changed.
     *
     * @throws NullPointerException when {@code word} is null
     */
    public boolean unforget(@NotNull String word) {
        requireNonNull(word, "word");
        if (hasUnpairedSurrogate(word)) return false;
        final long h = handle.acquire();
        try {
            return nativeUnforget(h, word);
        } finally {
            handle.release();
        }
    }

    // --- Shortcuts ------------------------------------------------------------------------

    /** Every shortcut of every dictionary, the user's (dictionary 0) first (an unmodifiable list). */
    @NotNull
    public List<Shortcut> shortcuts() {
        final long h = handle.acquire();
        try {
            return list(nativeShortcuts(h));
        } finally {
            handle.release();
        }
    }

    /**
     * Makes typing {@code shortcut} offer {@code expansion} (with confidence 1), in the user
     * dictionary; an earlier expansion of the user's is replaced. Changes memory only, like
     * {@link #train}.
     *
     * @throws IllegalArgumentException when either is empty, holds a control character or an
     *     unpaired surrogate, or the shortcut is longer than a word
     * @throws NullPointerException when either is null
     */
    public void setShortcut(@NotNull String shortcut, @NotNull String expansion) {
        requireNonNull(shortcut, "shortcut");
        requireNonNull(expansion, "expansion");
        if (hasUnpairedSurrogate(shortcut) || hasUnpairedSurrogate(expansion)) {
            throw new IllegalArgumentException("A shortcut cannot hold an unpaired surrogate");
        }
        final long h = handle.acquire();
        try {
            nativeSetShortcut(h, shortcut, expansion);
        } finally {
            handle.release();
        }
    }

    /** Removes the user's shortcut {@code shortcut}; true when there was one. */
    public boolean removeShortcut(@NotNull String shortcut) {
        requireNonNull(shortcut, "shortcut");
        if (hasUnpairedSurrogate(shortcut)) return false;
        final long h = handle.acquire();
        try {
            return nativeRemoveShortcut(h, shortcut);
        } finally {
            handle.release();
        }
    }

    // --- Files and contents ---------------------------------------------------------------

    /**
     * Writes the user dictionary to its file (the previous file stays whole until the new one
     * has been written). Spell checks and suggestions on other threads go on meanwhile.
     *
     * @throws IOException when the file cannot be written
     */
    public void saveUserDictionary() throws IOException {
        final long h = handle.acquire();
        try {
            nativeSaveUserDictionary(h);
        } finally {
            handle.release();
        }
    }

    /**
     * Why the user dictionary could not be read when the session was opened, naming where the
     * unreadable file was moved; null when it was read (or did not exist yet).
     */
    @Nullable
    public String userDictionaryProblem() {
        final long h = handle.acquire();
        try {
            return nativeUserDictionaryProblem(h);
        } finally {
            handle.release();
        }
    }

    /** The dictionaries the session holds, the user dictionary (id 0) first (an unmodifiable list). */
    @NotNull
    public List<DictionaryInfo> dictionaries() {
        final long h = handle.acquire();
        try {
            return list(nativeDictionaries(h));
        } finally {
            handle.release();
        }
    }

    /** True once {@link #close} has been called (or the session was freed as unreachable). */
    public boolean isClosed() {
        return handle.isClosed();
    }

    /**
     * Releases the native session; unsaved training is lost. Calls running on other threads
     * finish first (the last of them frees the native session); every later call throws
     * {@link IllegalStateException}. Closing again does nothing.
     */
    @Override
    public void close() {
        if (handle.close()) cleanup.cancel();
    }

    // --- Helpers --------------------------------------------------------------------------

    static int checkRange(String name, int value, int max) {
        if (value < 0 || value > max) {
            throw new IllegalArgumentException(name + " must be 0 to " + max + ", not " + value);
        }
        return value;
    }

    private static <T> T requireNonNull(T value, String name) {
        if (value == null) throw new NullPointerException(name);
        return value;
    }

    private static void checkWords(String word, String[] previousWords) {
        requireNonNull(word, "word");
        requireNonNull(previousWords, "previousWords");
        for (String w : previousWords) requireNonNull(w, "previousWords element");
    }

    private static <T> List<T> list(T[] items) {
        return Collections.unmodifiableList(Arrays.asList(items));
    }

    static boolean hasUnpairedSurrogate(String text) {
        for (int i = 0; i < text.length(); i++) {
            final char c = text.charAt(i);
            if (Character.isHighSurrogate(c) && i + 1 < text.length() && Character.isLowSurrogate(text.charAt(i + 1))) {
                i++;
            } else if (Character.isSurrogate(c)) {
                return true;
            }
        }
        return false;
    }

    // The number of native sessions not freed yet, in the whole process (for tests).
    static native int nativeLiveSessions();

    static native void nativeClose(long handle);

    private static native long nativeOpen(String configPath) throws IOException;
    private static native String nativeUserDictionaryProblem(long handle);
    private static native SpellingResult nativeSpell(long handle, String word, String[] previousWords, int flags);
    private static native SpellingResult nativeSpellTextWord(long handle, String word, String[] previousWords,
                                                             int position, int flags, boolean exactCase,
                                                             boolean initialCapitalAnywhere);
    private static native TextWordSpelling[] nativeSpellText(long handle, String text, int flags, boolean exactCase,
                                                             boolean initialCapitalAnywhere);
    private static native SuggestionCandidate[] nativeSuggest(long handle, String word, String[] previousWords,
                                                              int flags);
    private static native void nativeTrain(long handle, String[] sentence, int ngramLevel);
    private static native void nativeTrainChosen(long handle, String[] sentence, int ngramLevel, int[] chosen);
    private static native int nativeForget(long handle, String word);
    private static native boolean nativeUnforget(long handle, String word);
    private static native Shortcut[] nativeShortcuts(long handle);
    private static native void nativeSetShortcut(long handle, String shortcut, String expansion);
    private static native boolean nativeRemoveShortcut(long handle, String shortcut);
    private static native DictionaryInfo[] nativeDictionaries(long handle);
    private static native void nativeSaveUserDictionary(long handle) throws IOException;
}
