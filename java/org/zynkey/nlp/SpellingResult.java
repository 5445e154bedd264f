package org.zynkey.nlp;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/** The answer of {@link NlpSession#spell}: attribute bits and suggested words, best first. */
public final class SpellingResult {
    /**
     * {@link NlpSession#IN_THE_DICTIONARY}, {@link NlpSession#LOOKS_LIKE_TYPO},
     * {@link NlpSession#HAS_RECOMMENDED_SUGGESTIONS} and {@link NlpSession#LOOKS_LIKE_GRAMMAR_ERROR}
     * OR-ed, the values of Android's SuggestionsInfo attributes; 0 for an empty word.
     */
    public final int attributes;
    public final List<String> suggestions;

    SpellingResult(int attributes, String[] suggestions) {
        this.attributes = attributes;
        this.suggestions = Collections.unmodifiableList(Arrays.asList(suggestions));
    }

    public boolean isInTheDictionary() {
        return (attributes & NlpSession.IN_THE_DICTIONARY) != 0;
    }

    public boolean looksLikeTypo() {
        return (attributes & NlpSession.LOOKS_LIKE_TYPO) != 0;
    }

    @Override
    public String toString() {
        return "SpellingResult(" + attributes + ", " + suggestions + ")";
    }
}
