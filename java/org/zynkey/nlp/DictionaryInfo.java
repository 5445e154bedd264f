package org.zynkey.nlp;

import org.jetbrains.annotations.NotNull;

/** One dictionary that a session holds ({@link NlpSession#dictionaries}). */
public final class DictionaryInfo {
    /** Its id and slot: 0 the user dictionary, 1 and up the base dictionaries in load order. */
    public final int id;
    /** The file it was loaded from (and the user dictionary is saved to); empty when none. */
    @NotNull public final String path;
    /** Its entries, as its frequency tables count them. */
    public final long wordCount;
    public final long ngramCount;
    public final long shortcutCount;

    DictionaryInfo(int id, @NotNull String path, long wordCount, long ngramCount, long shortcutCount) {
        this.id = id;
        this.path = path;
        this.wordCount = wordCount;
        this.ngramCount = ngramCount;
        this.shortcutCount = shortcutCount;
    }

    public boolean isUserDictionary() {
        return id == 0;
    }

    @Override
    public String toString() {
        return "DictionaryInfo(" + id + ", " + path + ", " + wordCount + " words, " + ngramCount + " n-grams, "
            + shortcutCount + " shortcuts)";
    }
}
