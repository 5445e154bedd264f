package org.zynkey.nlp;

/** One suggestion of {@link NlpSession#suggest}. */
public final class SuggestionCandidate {
    public final String text;
    public final String secondaryText;
    /** How sure the library is of this candidate; the list is sorted by it, highest first. */
    public final double confidence;
    public final boolean isEligibleForAutoCommit;
    public final boolean isEligibleForUserRemoval;

    SuggestionCandidate(String text, String secondaryText, double confidence, boolean isEligibleForAutoCommit,
                        boolean isEligibleForUserRemoval) {
        this.text = text;
        this.secondaryText = secondaryText;
        this.confidence = confidence;
        this.isEligibleForAutoCommit = isEligibleForAutoCommit;
        this.isEligibleForUserRemoval = isEligibleForUserRemoval;
    }

    @Override
    public String toString() {
        return text + " " + confidence;
    }
}
