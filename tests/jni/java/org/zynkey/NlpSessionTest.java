package org.zynkey;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

import org.zynkey.nlp.NlpSession;
import org.zynkey.nlp.SpellingResult;
import org.zynkey.nlp.SuggestionCandidate;

// The Java API on a real VM, through the public classes only.
//   java -Djava.library.path=<folder of libzynkey-native.so> org.zynkey.NlpSessionTest <work dir> [ICU data]
// With an ICU data file given, the library is first handed that file through the ICU data entry,
// as the app does at start-up; when ZYN_NO_ICU_DATA_DIR is set, the test makes sure ICU had no
// data of its own before (the stand-in data library from that folder is mapped).
// The work dir holds, prepared by the caller: en/config.json with en/en-base.zynimg (the bundled
// English data, as the image the build compiles) and no user dictionary yet; bad-json/config.json
// (not JSON), bad-type/config.json (a string where a number belongs), missing-base/config.json (names a
// base dictionary that does not exist) and bad-user/ (the English data with a user dictionary
// that is no dictionary file).
public final class NlpSessionTest {
    static int failures = 0;

    static void check(String what, boolean ok, Object detail) {
        System.out.println((ok ? "ok   " : "FAIL ") + what + (ok ? "" : ": " + detail));
        if (!ok) failures++;
    }

    interface Call {
        void run() throws Exception;
    }

    // The call throws exactly `expected` (not a subclass of something else, not an Error).
    static void checkThrows(String what, Class<? extends Throwable> expected, Call call) {
        try {
            call.run();
            check(what, false, "no exception, expected " + expected.getSimpleName());
        } catch (Throwable t) {
            check(what + " (" + t.getClass().getSimpleName() + ": " + t.getMessage() + ")",
                  t.getClass() == expected, "expected " + expected.getSimpleName());
        }
    }

    static List<String> texts(List<SuggestionCandidate> candidates) {
        List<String> out = new ArrayList<>();
        for (SuggestionCandidate c : candidates) out.add(c.text);
        return out;
    }

    // The JNI glue guards itself too: its native methods, called past the Java checks (by
    // reflection), throw Java exceptions for a null argument and a closed (0) handle instead of
    // reaching a null pointer.
    private static void checkGlueGuards(NlpSession session, int flags) throws Exception {
        final long handle = nativeHandleOf(session);
        final java.lang.reflect.Method spell =
            NlpSession.class.getDeclaredMethod("nativeSpell", long.class, String.class, String[].class, int.class);
        final java.lang.reflect.Method train =
            NlpSession.class.getDeclaredMethod("nativeTrain", long.class, String[].class, int.class);
        final java.lang.reflect.Method open = NlpSession.class.getDeclaredMethod("nativeOpen", String.class);
        final java.lang.reflect.Method forget =
            NlpSession.class.getDeclaredMethod("nativeForget", long.class, String.class);
        final java.lang.reflect.Method spellText = NlpSession.class.getDeclaredMethod(
            "nativeSpellText", long.class, String.class, int.class, boolean.class, boolean.class);
        final java.lang.reflect.Method setShortcut =
            NlpSession.class.getDeclaredMethod("nativeSetShortcut", long.class, String.class, String.class);
        for (java.lang.reflect.Method m : new java.lang.reflect.Method[] {spell, train, open, forget, spellText, setShortcut}) {
            m.setAccessible(true);
        }
        final Object[][] cases = {
            {"glue: null word", spell, new Object[] {handle, null, new String[0], flags}, NullPointerException.class},
            {"glue: null previous words", spell, new Object[] {handle, "a", null, flags}, NullPointerException.class},
            {"glue: null element", spell, new Object[] {handle, "a", new String[] {null}, flags},
             NullPointerException.class},
            {"glue: closed handle", spell, new Object[] {0L, "a", new String[0], flags}, IllegalStateException.class},
            {"glue: null sentence", train, new Object[] {handle, null, 1}, NullPointerException.class},
            {"glue: n-gram level 3000", train, new Object[] {handle, new String[] {"a"}, 3000},
             IllegalArgumentException.class},
            {"glue: n-gram level Integer.MAX_VALUE", train, new Object[] {handle, new String[] {"a"}, Integer.MAX_VALUE},
             IllegalArgumentException.class},
            {"glue: a path holding NUL", open, new Object[] {configPathForGlue + "\u0000junk"},
             IllegalArgumentException.class},
            {"glue: null word to forget", forget, new Object[] {handle, null}, NullPointerException.class},
            {"glue: closed handle for forget", forget, new Object[] {0L, "a"}, IllegalStateException.class},
            {"glue: null text", spellText, new Object[] {handle, null, flags, false, false}, NullPointerException.class},
            {"glue: null shortcut", setShortcut, new Object[] {handle, null, "x"}, NullPointerException.class},
        };
        for (Object[] c : cases) {
            final java.lang.reflect.Method method = (java.lang.reflect.Method) c[1];
            final Object[] arguments = (Object[]) c[2];
            @SuppressWarnings("unchecked")
            final Class<? extends Throwable> expected = (Class<? extends Throwable>) c[3];
            checkThrows((String) c[0], expected, () -> {
                try {
                    method.invoke(null, arguments);
                } catch (java.lang.reflect.InvocationTargetException e) {
                    throw (Exception) e.getCause();
                }
            });
        }
    }

    static String configPathForGlue = "";

    // The native handle inside a session (SessionHandle.handle), for calling the glue directly.
    static long nativeHandleOf(NlpSession session) throws Exception {
        final java.lang.reflect.Field handleField = NlpSession.class.getDeclaredField("handle");
        handleField.setAccessible(true);
        final Object sessionHandle = handleField.get(session);
        final java.lang.reflect.Field nativeField = sessionHandle.getClass().getDeclaredField("handle");
        nativeField.setAccessible(true);
        return nativeField.getLong(sessionHandle);
    }

    // The ICU data library the process has mapped, from /proc/self/maps (Linux).
    private static String loadedIcuData() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int at = line.indexOf('/');
            if (at >= 0 && line.contains("libicudata.so")) return line.substring(at);
        }
        return "";
    }

    public static void main(String[] args) throws Exception {
        final Path work = Paths.get(args[0]);
        NlpSession.flags(0, 0);  // loads the library
        final String noDataDir = System.getenv("ZYN_NO_ICU_DATA_DIR");
        if (noDataDir != null && !loadedIcuData().startsWith(noDataDir + "/")) {
            System.out.println("FAIL the stand-in ICU data library is not in use: " + loadedIcuData());
            System.exit(1);
        }
        if (args.length > 1) {
            final int status = ZynaApplication.Companion.nativeInitICUData(args[1]);
            check("the ICU data entry loads " + args[1], status == 0, status);
            if (status != 0) System.exit(1);
        }
        final String config = work.resolve("en/config.json").toString();
        configPathForGlue = config;
        final Path userDictionary = work.resolve("en/en-user.zyndic");
        final int flags = NlpSession.flags(5, 3);
        final String[] none = {};
        // U+1D4D7 U+1D4EE U+1D4F5 (mathematical script letters, outside the BMP) and an emoji.
        final String script = "\ud835\udcd7\ud835\udcee\ud835\udcf5";
        final String scriptWord = script + "\ud835\udcf5\ud835\udcf8";
        final String emojiWord = "caf\u00e9\ud83d\ude00";

        // Opening: failures of the library arrive as Java exceptions.
        checkThrows("null configuration path", NullPointerException.class, () -> NlpSession.open(null));
        checkThrows("missing configuration", IOException.class,
                    () -> NlpSession.open(work.resolve("missing/config.json").toString()));
        checkThrows("configuration that is not JSON", IllegalArgumentException.class,
                    () -> NlpSession.open(work.resolve("bad-json/config.json").toString()));
        checkThrows("configuration with a wrong type", IllegalArgumentException.class,
                    () -> NlpSession.open(work.resolve("bad-type/config.json").toString()));
        checkThrows("configuration naming a missing base dictionary", IOException.class,
                    () -> NlpSession.open(work.resolve("missing-base/config.json").toString()));
        checkThrows("flags out of range", IllegalArgumentException.class, () -> NlpSession.flags(256, 0));

        // A user dictionary whose lines do not read is reported and kept aside as it was (the
        // file itself stays until the next save); the session opens with what could be read.
        try (NlpSession badUser = NlpSession.open(work.resolve("bad-user/config.json").toString())) {
            final String problem = badUser.userDictionaryProblem();
            check("an unreadable user dictionary is reported", problem != null && problem.contains("unreadable"),
                  problem);
            check("an unreadable user dictionary is kept aside",
                  Files.exists(work.resolve("bad-user/en-user.zyndic.unreadable"))
                      && Files.exists(work.resolve("bad-user/en-user.zyndic")), "not kept");
            check("a session with an unreadable user dictionary works",
                  badUser.spell("hello", none, flags).isInTheDictionary(), "hello unknown");
        }

        check("no user dictionary before the first save", !Files.exists(userDictionary), userDictionary);
        NlpSession session = NlpSession.open(config);
        try {
            SpellingResult valid = session.spell("hello", none, flags);
            check("a known word is in the dictionary", valid.attributes == NlpSession.IN_THE_DICTIONARY, valid);
            SpellingResult typo = session.spell("helo", new String[] {"she", "said"}, flags);
            check("a typo has corrections", typo.looksLikeTypo() && typo.suggestions.contains("hello"), typo);
            SpellingResult empty = session.spell("", none, flags);
            check("an empty word has no attributes", empty.attributes == 0 && empty.suggestions.isEmpty(), empty);

            List<SuggestionCandidate> candidates = session.suggest("helo", new String[] {"she", "said"}, flags);
            check("suggest gives corrections", texts(candidates).contains("hello"), candidates);
            check("suggest keeps to the limit", candidates.size() <= 5, candidates);
            boolean sorted = true;
            for (int i = 1; i < candidates.size(); i++) {
                sorted &= candidates.get(i - 1).confidence >= candidates.get(i).confidence;
            }
            check("suggest sorts by confidence", sorted, candidates);
            check("suggest on an empty word", session.suggest("", none, flags) != null, "null");
            check("a word with unpaired surrogates is checked (as U+FFFD)",
                  !session.spell("\ud835x\udcd7", none, flags).isInTheDictionary(), "in the dictionary");

            // Characters outside the BMP go in and come back unchanged.
            check("an unknown word outside the BMP is not in the dictionary",
                  !session.spell(scriptWord, none, flags).isInTheDictionary(), "in the dictionary");
            session.train(new String[] {scriptWord, "", emojiWord}, 2);
            check("a trained word outside the BMP is in the dictionary",
                  session.spell(scriptWord, none, flags).isInTheDictionary(), "not");
            check("a trained word with an emoji is in the dictionary",
                  session.spell(emojiWord, none, flags).isInTheDictionary(), "not");
            // The bundled configuration's learning keys: a slip committed once is no word yet, a
            // word the user chose explicitly is one at once; an unknown typed word is offered to keep.
            session.train(new String[] {"keybaord"}, 2);
            check("a slip committed once is no word", !session.spell("keybaord", none, flags).isInTheDictionary(), "valid");
            session.trainChosen(new String[] {"my", "keybaord"}, 2, new int[] {1, 7, -1});
            check("a word chosen explicitly is a word", session.spell("keybaord", none, flags).isInTheDictionary(), "typo");
            List<SuggestionCandidate> kept = session.suggest("Quorbex", none, flags);
            boolean typedKept = false;
            for (SuggestionCandidate c : kept) typedKept |= c.text.equals("Quorbex") && c.isTypedWord && !c.isEligibleForAutoCommit;
            check("an unknown typed word is offered to keep", typedKept && !kept.get(0).isEligibleForAutoCommit, kept);
            checkThrows("null chosen positions", NullPointerException.class,
                        () -> session.trainChosen(new String[] {"a"}, 1, null));
            List<String> completions = texts(session.suggest(script, none, NlpSession.flags(20, 1)));
            check("completion of a word outside the BMP comes back as the same UTF-16", completions.contains(scriptWord),
                  completions);

            checkThrows("null word", NullPointerException.class, () -> session.spell(null, none, flags));
            checkThrows("null previous words", NullPointerException.class, () -> session.suggest("a", null, flags));
            checkThrows("null element of the previous words", NullPointerException.class,
                        () -> session.suggest("a", new String[] {"b", null}, flags));
            checkThrows("null sentence element", NullPointerException.class,
                        () -> session.train(new String[] {null}, 1));

            check("a readable user dictionary is no problem", session.userDictionaryProblem() == null,
                  session.userDictionaryProblem());
            checkGlueGuards(session, flags);
            KeyboardCalls.run(session, work);

            session.saveUserDictionary();
            check("saving writes the user dictionary", Files.size(userDictionary) > 0, "empty or missing");
        } finally {
            session.close();
        }

        // A closed session refuses every call; closing again is harmless.
        check("closed", session.isClosed(), "not closed");
        session.close();
        checkThrows("spell after close", IllegalStateException.class, () -> session.spell("a", none, flags));
        checkThrows("suggest after close", IllegalStateException.class, () -> session.suggest("a", none, flags));
        checkThrows("train after close", IllegalStateException.class, () -> session.train(new String[] {"a"}, 1));
        checkThrows("save after close", IllegalStateException.class, session::saveUserDictionary);
        checkThrows("userDictionaryProblem after close", IllegalStateException.class, session::userDictionaryProblem);
        KeyboardCalls.afterClose(session);

        // The saved user dictionary holds the trained words, characters outside the BMP included.
        try (NlpSession again = NlpSession.open(config)) {
            check("a saved word outside the BMP is known after reopening",
                  again.spell(scriptWord, none, flags).isInTheDictionary(), "not");
            check("a saved word with an emoji is known after reopening",
                  again.spell(emojiWord, none, flags).isInTheDictionary(), "not");
        }

        // A user dictionary that cannot be written is an IOException.
        try (NlpSession readOnly = NlpSession.open(config)) {
            Files.delete(userDictionary);
            Files.createDirectory(userDictionary);  // a folder where the file belongs
            checkThrows("saving over a folder", IOException.class, readOnly::saveUserDictionary);
        }

        Lifetime.run(config);
        System.out.println(failures == 0 ? "all checks passed" : failures + " checks failed");
        System.exit(failures == 0 ? 0 : 1);
    }
}
