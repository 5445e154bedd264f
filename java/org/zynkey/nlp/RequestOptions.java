package org.zynkey.nlp;

import org.jetbrains.annotations.NotNull;

/**
 * The options of a spell check or a suggestion request, built with {@link #builder()} and
 * immutable: how many candidates, how many words of context, the casing of the texts, whether
 * offensive and hidden words may be offered, and for the running-text spell check
 * ({@link NlpSession#spellWordInText}, {@link NlpSession#spellText}) how capitals count.
 * {@link #toFlags()} gives the packed form that {@link NlpSession#flags} makes, and
 * {@link #fromFlags} reads it.
 */
public final class RequestOptions {
    /** The casing of suggested texts. */
    public enum Casing {
        /** As the dictionary holds them. */
        UNCHANGED(0),
        /** An initial capital. */
        TITLE(1),
        /** All capitals. */
        UPPER(12);

        final int mode;

        Casing(int mode) {
            this.mode = mode;
        }
    }

    /** 8 candidates, n-grams of up to 3 words, casing unchanged, nothing offensive or hidden. */
    public static final RequestOptions DEFAULT = builder().build();

    private final int suggestionLimit;
    private final int ngramLimit;
    private final int casingMode;
    private final boolean allowOffensive;
    private final boolean allowHidden;
    private final boolean exactCase;
    private final boolean initialCapitalAnywhere;

    private RequestOptions(Builder b) {
        suggestionLimit = b.suggestionLimit;
        ngramLimit = b.ngramLimit;
        casingMode = b.casingMode;
        allowOffensive = b.allowOffensive;
        allowHidden = b.allowHidden;
        exactCase = b.exactCase;
        initialCapitalAnywhere = b.initialCapitalAnywhere;
    }

    @NotNull
    public static Builder builder() {
        return new Builder();
    }

    /**
     * The options of a packed flags word (bits 0-7 the suggestion limit, 8-11 the n-gram limit,
     * 12-15 the casing mode, 16 offensive, 17 hidden; the other bits are ignored).
     */
    @NotNull
    public static RequestOptions fromFlags(int flags) {
        Builder b = builder().suggestionLimit(flags & 0xFF).ngramLimit((flags >>> 8) & 0xF)
                        .allowOffensive((flags & (1 << 16)) != 0).allowHidden((flags & (1 << 17)) != 0);
        b.casingMode = (flags >>> 12) & 0xF;
        return b.build();
    }

    /** The packed form, as {@link NlpSession#flags} makes it. */
    public int toFlags() {
        return suggestionLimit | (ngramLimit << 8) | (casingMode << 12) | (allowOffensive ? 1 << 16 : 0)
            | (allowHidden ? 1 << 17 : 0);
    }

    @NotNull
    public Builder toBuilder() {
        Builder b = new Builder();
        b.suggestionLimit = suggestionLimit;
        b.ngramLimit = ngramLimit;
        b.casingMode = casingMode;
        b.allowOffensive = allowOffensive;
        b.allowHidden = allowHidden;
        b.exactCase = exactCase;
        b.initialCapitalAnywhere = initialCapitalAnywhere;
        return b;
    }

    public int suggestionLimit() {
        return suggestionLimit;
    }

    public int ngramLimit() {
        return ngramLimit;
    }

    /** The raw casing mode, 0 to 15 ({@link Casing} names the three that differ). */
    public int casingMode() {
        return casingMode;
    }

    public boolean allowOffensive() {
        return allowOffensive;
    }

    public boolean allowHidden() {
        return allowHidden;
    }

    public boolean exactCase() {
        return exactCase;
    }

    public boolean initialCapitalAnywhere() {
        return initialCapitalAnywhere;
    }

    @Override
    public boolean equals(Object other) {
        if (!(other instanceof RequestOptions)) return false;
        RequestOptions o = (RequestOptions) other;
        return toFlags() == o.toFlags() && exactCase == o.exactCase && initialCapitalAnywhere == o.initialCapitalAnywhere;
    }

    @Override
    public int hashCode() {
        return toFlags() * 4 + (exactCase ? 2 : 0) + (initialCapitalAnywhere ? 1 : 0);
    }

    @Override
    public String toString() {
        return "RequestOptions(limit " + suggestionLimit + ", ngram " + ngramLimit + ", casing " + casingMode
            + (allowOffensive ? ", offensive" : "") + (allowHidden ? ", hidden" : "") + (exactCase ? ", exact case" : "")
            + (initialCapitalAnywhere ? ", initial capital anywhere" : "") + ")";
    }

    /** Builds {@link RequestOptions}; every setter checks its range. */
    public static final class Builder {
        private int suggestionLimit = 8;
        private int ngramLimit = 3;
        private int casingMode = 0;
        private boolean allowOffensive;
        private boolean allowHidden;
        private boolean exactCase;
        private boolean initialCapitalAnywhere;

        private Builder() {}

        /** At most this many candidates, 0 to 255 (default 8). */
        @NotNull
        public Builder suggestionLimit(int limit) {
            suggestionLimit = NlpSession.checkRange("suggestionLimit", limit, 255);
            return this;
        }

        /** N-grams of up to this many words, the current word included, 0 to 15 (default 3). */
        @NotNull
        public Builder ngramLimit(int limit) {
            ngramLimit = NlpSession.checkRange("ngramLimit", limit, 15);
            return this;
        }

        @NotNull
        public Builder casing(@NotNull Casing casing) {
            if (casing == null) throw new NullPointerException("casing");
            casingMode = casing.mode;
            return this;
        }

        @NotNull
        public Builder allowOffensive(boolean allow) {
            allowOffensive = allow;
            return this;
        }

        @NotNull
        public Builder allowHidden(boolean allow) {
            allowHidden = allow;
            return this;
        }

        /**
         * Running-text spell check: only the case as typed counts (no initial-capital or
         * all-capital forms of held words).
         */
        @NotNull
        public Builder exactCase(boolean exact) {
            exactCase = exact;
            return this;
        }

        /**
         * Running-text spell check: a held word with an initial capital is valid anywhere (titles,
         * headings), not only at a sentence start.
         */
        @NotNull
        public Builder initialCapitalAnywhere(boolean anywhere) {
            initialCapitalAnywhere = anywhere;
            return this;
        }

        @NotNull
        public RequestOptions build() {
            return new RequestOptions(this);
        }
    }
}
