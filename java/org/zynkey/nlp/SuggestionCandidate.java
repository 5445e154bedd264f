package org.zynkey.nlp;

import org.jetbrains.annotations.NotNull;

/** One suggestion of {@link NlpSession#suggest}. */
public final class SuggestionCandidate {
    @NotNull public final String text;
    @NotNull public final String secondaryText;
    /** How sure the library is of this candidate; the list is sorted by it, highest first. */
    public final double confidence;
    public final boolean isEligibleForAutoCommit;
    public final boolean isEligibleForUserRemoval;
    /**
     * Exactly the word as typed, offered so that the strip can keep it (with the ranking's
     * commit policy: also when no dictionary knows it).
     */
    public final boolean isTypedWord;

    SuggestionCandidate(@NotNull String text, @NotNull String secondaryText, double confidence,
                        boolean isEligibleForAutoCommit, boolean isEligibleForUserRemoval) {
        this(text, secondaryText, confidence, isEligibleForAutoCommit, isEligibleForUserRemoval, false);
    }

    SuggestionCandidate(@NotNull String text, @NotNull String secondaryText, double confidence,
                        boolean isEligibleForAutoCommit, boolean isEligibleForUserRemoval, boolean isTypedWord) {
        this.text = text;
        this.secondaryText = secondaryText;
        this.confidence = confidence;
        this.isEligibleForAutoCommit = isEligibleForAutoCommit;
        this.isEligibleForUserRemoval = isEligibleForUserRemoval;
        this.isTypedWord = isTypedWord;
    }

    @Override
    public String toString() {
        return text + " " + confidence;
    }
}
