package org.zynkey;

// Loads the built library into a real Java VM and checks the codes its ICU data entry returns.
//   java org.zynkey.IcuDataEntryTest <libzynkey-native.so> <good .dat> <work dir> [string probe library]
// The work dir holds "empty.dat" (0 bytes) and the good file again inside a folder named
// "data-é😀" (UTF-8 on disk), prepared by the caller; nothing here touches the file system, so
// the folder is found only if the entry turns the Java string into the same UTF-8 bytes.
public final class IcuDataEntryTest {
    private static int failures = 0;

    private static void check(String what, int expected, int actual) {
        if (expected == actual) {
            System.out.println("ok   " + what + ": " + actual);
        } else {
            System.out.println("FAIL " + what + ": expected " + expected + ", got " + actual);
            failures++;
        }
    }

    // The ICU data library the process has mapped, from /proc/self/maps (Linux).
    private static String loadedIcuData() throws java.io.IOException {
        for (String line : java.nio.file.Files.readAllLines(java.nio.file.Paths.get("/proc/self/maps"))) {
            int at = line.indexOf('/');
            if (at >= 0 && line.contains("libicudata.so")) return line.substring(at);
        }
        return "";
    }

    private static String hex(byte[] bytes) {
        StringBuilder out = new StringBuilder();
        for (byte b : bytes) out.append(String.format("%02x", b & 0xff));
        return out.toString();
    }

    private static void checkBytes(String what, String text, String expectedHex) {
        final String actual = hex(JniStringProbe.utf8Bytes(text));
        if (actual.equals(expectedHex)) {
            System.out.println("ok   " + what + ": " + actual);
        } else {
            System.out.println("FAIL " + what + ": expected " + expectedHex + ", got " + actual);
            failures++;
        }
    }

    // True UTF-8, not the VM's modified UTF-8; unpaired surrogates become U+FFFD.
    private static void checkUtf8Conversion(String probeLibrary) {
        System.load(probeLibrary);
        checkBytes("empty", "", "");
        checkBytes("ascii", "ab", "6162");
        checkBytes("U+0000 is one zero byte", "a\u0000b", "610062");
        checkBytes("two- and three-byte forms", "\u00e9\u20ac", "c3a9e282ac");
        checkBytes("supplementary character", "\ud83d\ude00", "f09f9880");
        checkBytes("highest code point", "\udbff\udfff", "f48fbfbf");
        checkBytes("unpaired lead", "\ud83dx", "efbfbd78");
        checkBytes("unpaired lead at the end", "a\ud83d", "61efbfbd");
        checkBytes("unpaired trail", "\ude00", "efbfbd");
        checkBytes("trail before lead", "\ude00\ud83d", "efbfbdefbfbd");
    }

    public static void main(String[] args) throws java.io.IOException {
        System.load(args[0]);
        // When asked to run without ICU data, make sure the stand-in data library is in use.
        final String noDataDir = System.getenv("ZYN_NO_ICU_DATA_DIR");
        if (noDataDir != null) {
            final String loaded = loadedIcuData();
            System.out.println("ICU data library: " + loaded);
            if (!loaded.startsWith(noDataDir + "/")) {
                System.out.println("FAIL the stand-in ICU data library is not in use");
                System.exit(1);
            }
        }
        final String good = args[1];
        final String work = args[2];
        final String name = good.substring(good.lastIndexOf('/') + 1);
        final ZynaApplication.Companion entry = ZynaApplication.Companion;

        check("missing file", 4, entry.nativeInitICUData(work + "/missing.dat"));
        check("empty file", 4, entry.nativeInitICUData(work + "/empty.dat"));
        check("null path", 1, entry.nativeInitICUData(null));
        check("good file", 0, entry.nativeInitICUData(good));
        check("good file in a folder named with e-acute and an emoji", 0,
              entry.nativeInitICUData(work + "/data-\u00e9\ud83d\ude00/" + name));

        if (args.length > 3) checkUtf8Conversion(args[3]);
        System.exit(failures == 0 ? 0 : 1);
    }
}
