package org.zynkey.nlp;

/** What {@link NlpSession#forget} did. */
public enum ForgetOutcome {
    /** No dictionary holds the word: nothing changed. */
    NOTHING_TO_FORGET,
    /** The user dictionary's entries of the word are gone; spell calls it a typo again. */
    REMOVED,
    /**
     * A base dictionary holds the word, so it is blocked: hidden from suggestions until
     * {@link NlpSession#unforget}.
     */
    BLOCKED
}
