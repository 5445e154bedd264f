package org.zynkey.nlp;

import org.jetbrains.annotations.NotNull;

/** A shortcut of one dictionary: typing {@link #shortcut} offers {@link #expansion}. */
public final class Shortcut {
    @NotNull public final String shortcut;
    @NotNull public final String expansion;
    /** 0 for the user's own, 1 and up for a base dictionary's. */
    public final int dictionaryId;

    Shortcut(@NotNull String shortcut, @NotNull String expansion, int dictionaryId) {
        this.shortcut = shortcut;
        this.expansion = expansion;
        this.dictionaryId = dictionaryId;
    }

    @Override
    public String toString() {
        return shortcut + " -> " + expansion + " (dictionary " + dictionaryId + ")";
    }
}
