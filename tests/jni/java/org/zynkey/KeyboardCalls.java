package org.zynkey;

import static org.zynkey.NlpSessionTest.check;
import static org.zynkey.NlpSessionTest.checkThrows;
import static org.zynkey.NlpSessionTest.texts;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

import org.zynkey.nlp.DictionaryInfo;
import org.zynkey.nlp.ForgetOutcome;
import org.zynkey.nlp.NlpSession;
import org.zynkey.nlp.RequestOptions;
import org.zynkey.nlp.Shortcut;
import org.zynkey.nlp.SpellingResult;
import org.zynkey.nlp.TextWordSpelling;
import org.zynkey.nlp.WordPosition;

// The calls a keyboard makes, each with its bad input, on the bundled English session.
final class KeyboardCalls {
    private KeyboardCalls() {}

    static final String[] NONE = {};

    static void run(NlpSession session, Path work) throws Exception {
        requestOptions();
        runningTextWords(session);
        runningText(session);
        trainingLevelsAndSurrogates(session);
        forgetting(session);
        shortcuts(session);
        dictionaries(session, work);
        longStrings(session);
    }

    static void requestOptions() {
        final RequestOptions options = RequestOptions.builder().suggestionLimit(5).ngramLimit(3)
                                           .casing(RequestOptions.Casing.UPPER).allowHidden(true).build();
        check("options pack as flags() does", options.toFlags() == NlpSession.flags(5, 3, 12, false, true), options);
        check("options read back from flags", RequestOptions.fromFlags(options.toFlags()).equals(options),
              RequestOptions.fromFlags(options.toFlags()));
        check("default options", RequestOptions.DEFAULT.toFlags() == NlpSession.flags(8, 3), RequestOptions.DEFAULT);
        check("toBuilder keeps every option",
              options.toBuilder().exactCase(true).build().toFlags() == options.toFlags(), options);
        checkThrows("suggestion limit 256", IllegalArgumentException.class,
                    () -> RequestOptions.builder().suggestionLimit(256));
        checkThrows("n-gram limit -1", IllegalArgumentException.class, () -> RequestOptions.builder().ngramLimit(-1));
        checkThrows("null casing", NullPointerException.class, () -> RequestOptions.builder().casing(null));
    }

    static void runningTextWords(NlpSession session) {
        final RequestOptions options = RequestOptions.builder().suggestionLimit(5).build();
        final Object[][] cases = {
            {"Hello", WordPosition.SENTENCE_START, NlpSession.IN_THE_DICTIONARY},
            {"Hello", WordPosition.UNKNOWN, NlpSession.IN_THE_DICTIONARY},
            {"Yesterday", WordPosition.IN_SENTENCE, NlpSession.LOOKS_LIKE_TYPO},
            {"HELLO", WordPosition.IN_SENTENCE, NlpSession.IN_THE_DICTIONARY},
            {"don't", WordPosition.IN_SENTENCE, NlpSession.IN_THE_DICTIONARY},
            {"well-known", WordPosition.IN_SENTENCE, NlpSession.IN_THE_DICTIONARY},
            {"42", WordPosition.UNKNOWN, 0},
            {"\ud83d\udc4d", WordPosition.UNKNOWN, 0},
            {"someone@example.com", WordPosition.UNKNOWN, 0},
            {"", WordPosition.UNKNOWN, 0},
            {"\u0002", WordPosition.UNKNOWN, 0},
        };
        for (Object[] c : cases) {
            final SpellingResult r = session.spellWordInText((String) c[0], NONE, (WordPosition) c[1], options);
            check("spellWordInText " + c[0] + " at " + c[1],
                  (r.attributes & (NlpSession.IN_THE_DICTIONARY | NlpSession.LOOKS_LIKE_TYPO)) == (Integer) c[2], r);
        }
        check("spell itself still calls Hello a typo", session.spell("Hello", NONE, options).looksLikeTypo(), "valid");
        final SpellingResult capital = session.spellWordInText("Helo", NONE, WordPosition.SENTENCE_START, options);
        check("corrections keep the typed capital", capital.suggestions.contains("Hello"), capital);
        final SpellingResult confident = session.spellWordInText("yesterdy", NONE, WordPosition.IN_SENTENCE, options);
        check("a confident correction is recommended",
              confident.hasRecommendedSuggestions() && confident.suggestions.get(0).equals("yesterday"), confident);
        check("a word with an unpaired surrogate is checked as U+FFFD",
              session.spellWordInText("he\ud800llo", NONE, WordPosition.UNKNOWN, options).looksLikeTypo(), "not a typo");
        checkThrows("spellWordInText null word", NullPointerException.class,
                    () -> session.spellWordInText(null, NONE, WordPosition.UNKNOWN, options));
        checkThrows("spellWordInText null position", NullPointerException.class,
                    () -> session.spellWordInText("a", NONE, null, options));
        checkThrows("spellWordInText null options", NullPointerException.class,
                    () -> session.spellWordInText("a", NONE, WordPosition.UNKNOWN, null));
        checkThrows("spellWordInText null element", NullPointerException.class,
                    () -> session.spellWordInText("a", new String[] {null}, WordPosition.UNKNOWN, options));
        checkThrows("spell with null options", NullPointerException.class,
                    () -> session.spell("a", NONE, (RequestOptions) null));
        check("suggest with options", texts(session.suggest("helo", NONE, options)).contains("hello"),
              session.suggest("helo", NONE, options));
    }

    static void runningText(NlpSession session) {
        // Offsets in UTF-16 units: the emoji counts two, the unpaired surrogate one.
        final String text = "\ud83d\ude00 Teh cat sat on 42 mats. The Dog \ud800 wrold, see https://example.com!";
        final List<TextWordSpelling> words = session.spellText(text, RequestOptions.DEFAULT);
        final List<String> found = new ArrayList<>();
        boolean offsetsRight = true;
        for (TextWordSpelling w : words) {
            found.add(w.word + (w.sentenceStart ? "^" : "") + (w.result.looksLikeTypo() ? "?" : ""));
            offsetsRight &= text.substring(w.offset, w.offset + w.length).equals(w.word);
        }
        check("spellText finds the words, their sentence starts and typos",
              found.equals(Arrays.asList("Teh^?", "cat", "sat", "on", "mats", "The^", "Dog?", "wrold?", "see")), found);
        check("spellText offsets are the string's indices", offsetsRight, words);
        check("spellText corrects in the typed casing", !words.isEmpty() && words.get(0).result.suggestions.contains("The"),
              words);
        final List<TextWordSpelling> anywhere =
            session.spellText("the Dog", RequestOptions.builder().initialCapitalAnywhere(true).build());
        check("an initial capital anywhere, when asked", anywhere.size() == 2 && anywhere.get(1).result.isInTheDictionary(),
              anywhere);
        check("spellText of an empty text", session.spellText("", RequestOptions.DEFAULT).isEmpty(), "not empty");
        checkThrows("spellText null text", NullPointerException.class, () -> session.spellText(null, RequestOptions.DEFAULT));
        checkThrows("spellText null options", NullPointerException.class, () -> session.spellText("a", null));
    }

    static void trainingLevelsAndSurrogates(NlpSession session) {
        final int flags = NlpSession.flags(20, 1);
        for (int level : new int[] {-1, 16, 3000, Integer.MAX_VALUE}) {
            checkThrows("train with n-gram level " + level, IllegalArgumentException.class,
                        () -> session.train(new String[] {"a"}, level));
        }
        session.train(new String[] {"zorbl\ud800ix", "quorblex", "\udc00"}, NlpSession.MAX_NGRAM_LEVEL);
        check("a word with an unpaired surrogate is not learnt",
              !session.spell("zorbl\ufffdix", NONE, flags).isInTheDictionary(), "learnt as U+FFFD");
        check("a lone surrogate is not learnt", !session.spell("\ufffd", NONE, flags).isInTheDictionary(), "learnt");
        check("nothing with U+FFFD is suggested", !texts(session.suggest("zorbl", NONE, flags)).contains("zorbl\ufffdix"),
              session.suggest("zorbl", NONE, flags));
        check("the other words of the sentence are learnt", session.spell("quorblex", NONE, flags).isInTheDictionary(),
              "not learnt");
    }

    static void forgetting(NlpSession session) {
        final int flags = NlpSession.flags(5, 1);
        session.train(new String[] {"florbix"}, 1);
        check("forget a user word", session.forget("florbix") == ForgetOutcome.REMOVED, "not removed");
        check("a forgotten user word is a typo", session.spell("florbix", NONE, flags).looksLikeTypo(), "valid");
        check("forget a base word blocks it", session.forget("hello") == ForgetOutcome.BLOCKED, "not blocked");
        check("a blocked word is not suggested", !texts(session.suggest("hello", NONE, flags)).contains("hello"),
              session.suggest("hello", NONE, flags));
        check("unforget lifts the block", session.unforget("hello"), "nothing changed");
        check("an unblocked word is suggested again", texts(session.suggest("hello", NONE, flags)).contains("hello"),
              session.suggest("hello", NONE, flags));
        check("unforget twice changes nothing", !session.unforget("hello"), "changed");
        check("forget an unknown word", session.forget("qzxqzx") == ForgetOutcome.NOTHING_TO_FORGET, "changed");
        check("forget the empty word", session.forget("") == ForgetOutcome.NOTHING_TO_FORGET, "changed");
        check("forget a word with an unpaired surrogate", session.forget("\ud800") == ForgetOutcome.NOTHING_TO_FORGET,
              "changed");
        check("unforget a word with an unpaired surrogate", !session.unforget("\udc00x"), "changed");
        checkThrows("forget null", NullPointerException.class, () -> session.forget(null));
        checkThrows("unforget null", NullPointerException.class, () -> session.unforget(null));
    }

    static void shortcuts(NlpSession session) {
        final int flags = NlpSession.flags(8, 1);
        final int before = session.shortcuts().size();
        session.setShortcut("omw", "on my way \ud83d\ude97");
        List<Shortcut> shortcuts = session.shortcuts();
        boolean listed = false;
        for (Shortcut s : shortcuts) listed |= s.shortcut.equals("omw") && s.expansion.equals("on my way \ud83d\ude97") && s.dictionaryId == 0;
        check("a shortcut set is listed", listed && shortcuts.size() == before + 1, shortcuts);
        check("a shortcut set is suggested", texts(session.suggest("omw", NONE, flags)).contains("on my way \ud83d\ude97"),
              session.suggest("omw", NONE, flags));
        check("a user dictionary with a shortcut counts it", session.dictionaries().get(0).shortcutCount == 1,
              session.dictionaries());
        check("removeShortcut removes it", session.removeShortcut("omw"), "not removed");
        check("removeShortcut again", !session.removeShortcut("omw"), "removed twice");
        check("a removed shortcut is gone", session.shortcuts().size() == before, session.shortcuts());
        check("removeShortcut of a word", !session.removeShortcut("hello"), "removed");
        final String[][] bad = {{"", "x"}, {"x", ""}, {"a\tb", "x"}, {"x", "a\nb"}, {"\ud800", "x"}, {"x", "y\udc00"},
                                {new String(new char[100]).replace('\0', 'a'), "x"}};
        for (String[] b : bad) {
            checkThrows("setShortcut refuses " + Arrays.toString(b).replace("\n", "\\n").replace("\t", "\\t"),
                        IllegalArgumentException.class, () -> session.setShortcut(b[0], b[1]));
        }
        checkThrows("setShortcut null", NullPointerException.class, () -> session.setShortcut(null, "x"));
        checkThrows("setShortcut null expansion", NullPointerException.class, () -> session.setShortcut("x", null));
        checkThrows("removeShortcut null", NullPointerException.class, () -> session.removeShortcut(null));
    }

    static void dictionaries(NlpSession session, Path work) {
        final List<DictionaryInfo> dictionaries = session.dictionaries();
        check("two dictionaries", dictionaries.size() == 2, dictionaries);
        if (dictionaries.size() != 2) return;
        final DictionaryInfo user = dictionaries.get(0), base = dictionaries.get(1);
        check("the user dictionary first", user.isUserDictionary() && user.path.endsWith("en-user.zyndic"), user);
        check("the user dictionary counts its words", user.wordCount >= 1, user);
        check("the base dictionary with its file and words",
              base.id == 1 && base.path.equals(work.resolve("en/en-base.zynimg").toString()) && base.wordCount > 10000
                  && base.ngramCount > 0,
              base);
    }

    static void longStrings(NlpSession session) {
        final int flags = NlpSession.flags(5, 3);
        final StringBuilder b = new StringBuilder();
        while (b.length() < 1_000_000) b.append("abcdefghij");
        final String longWord = b.toString();
        check("spell of a 1,000,000-character word", session.spell(longWord, new String[] {longWord}, flags).looksLikeTypo(),
              "not a typo");
        check("suggest of a 1,000,000-character word", session.suggest(longWord, NONE, flags).isEmpty(), "suggestions");
        session.train(new String[] {longWord, "quuxbar"}, 2);
        check("a 1,000,000-character word is not learnt", !session.spell(longWord, NONE, flags).isInTheDictionary(),
              "learnt");
        final List<TextWordSpelling> words = session.spellText("the " + longWord + " cat", RequestOptions.DEFAULT);
        check("spellText of a text with a 1,000,000-character word",
              words.size() == 3 && words.get(1).length == longWord.length() && words.get(2).result.isInTheDictionary(),
              words.size());
        final String[] manyWords = new String[100_000];
        Arrays.fill(manyWords, "the");
        check("spell after 100,000 previous words", session.spell("teh", manyWords, flags).looksLikeTypo(), "valid");
    }

    // Every call on a closed session throws IllegalStateException.
    static void afterClose(NlpSession session) {
        final RequestOptions o = RequestOptions.DEFAULT;
        final NlpSessionTest.Call[] calls = {
            () -> session.spell("a", NONE, o),
            () -> session.spellWordInText("a", NONE, WordPosition.UNKNOWN, o),
            () -> session.spellText("a", o),
            () -> session.suggest("a", NONE, o),
            () -> session.forget("a"),
            () -> session.unforget("a"),
            session::shortcuts,
            () -> session.setShortcut("a", "b"),
            () -> session.removeShortcut("a"),
            session::dictionaries,
        };
        for (int i = 0; i < calls.length; i++) {
            checkThrows("call " + i + " after close", IllegalStateException.class, calls[i]);
        }
    }
}
