package org.zynkey.nlp;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

import org.jetbrains.annotations.NotNull;

/**
 * The answer of a spell check: the attribute bits of Android's {@code SuggestionsInfo} and the
 * suggested words, best first.
 */
public final class SpellingResult {
    /**
     * {@link NlpSession#IN_THE_DICTIONARY}, {@link NlpSession#LOOKS_LIKE_TYPO},
     * {@link NlpSession#HAS_RECOMMENDED_SUGGESTIONS} and {@link NlpSession#LOOKS_LIKE_GRAMMAR_ERROR}
     * OR-ed, the values of Android's SuggestionsInfo attributes; 0 for an empty word, and in the
     * running-text check for what is not a word to check (a number, a URL, an emoji).
     */
    public final int attributes;
    /** The suggested words, best first (unmodifiable). */
    @NotNull public final List<String> suggestions;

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

    public boolean hasRecommendedSuggestions() {
        return (attributes & NlpSession.HAS_RECOMMENDED_SUGGESTIONS) != 0;
    }

    public boolean looksLikeGrammarError() {
        return (attributes & NlpSession.LOOKS_LIKE_GRAMMAR_ERROR) != 0;
    }

    /** The suggestions as an array, as Android's {@code SuggestionsInfo} takes them. */
    @NotNull
    public String[] suggestionArray() {
        return suggestions.toArray(new String[0]);
    }

    @Override
    public String toString() {
        return "SpellingResult(" + attributes + ", " + suggestions + ")";
    }
}
