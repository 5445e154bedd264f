package org.zynkey;

// The bytes utils::j2std_string makes of a Java string (through a test-only JNI library).
final class JniStringProbe {
    static native byte[] utf8Bytes(String text);

    private JniStringProbe() {}
}
