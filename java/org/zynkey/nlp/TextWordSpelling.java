package org.zynkey.nlp;

import org.jetbrains.annotations.NotNull;

/**
 * One checked word of {@link NlpSession#spellText}: where it stands in the text (in UTF-16 code
 * units, the text's own {@code String} indices, as Android's {@code SentenceSuggestionsInfo}
 * takes them), the word, whether it starts its sentence, and its answer.
 */
public final class TextWordSpelling {
    /** The index of the word's first character in the text. */
    public final int offset;
    /** The word's length in UTF-16 code units. */
    public final int length;
    @NotNull public final String word;
    public final boolean sentenceStart;
    @NotNull public final SpellingResult result;

    TextWordSpelling(int offset, int length, @NotNull String word, boolean sentenceStart,
                     @NotNull SpellingResult result) {
        this.offset = offset;
        this.length = length;
        this.word = word;
        this.sentenceStart = sentenceStart;
        this.result = result;
    }

    @Override
    public String toString() {
        return word + "@" + offset + "+" + length + (sentenceStart ? " (sentence start) " : " ") + result;
    }
}
