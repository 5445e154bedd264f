package org.zynkey.nlp;

/** Where a word stands in its sentence: an initial capital is valid where a sentence starts. */
public enum WordPosition {
    /** Not known (a word checked on its own): it may start a sentence. */
    UNKNOWN,
    /** The first word of a sentence. */
    SENTENCE_START,
    /** After another word of the same sentence. */
    IN_SENTENCE
}
