package org.zynkey;

// The host application's class as the library's JNI entry expects it: the entry is the
// native method of its companion object.
public final class ZynaApplication {
    public static final class Companion {
        public native int nativeInitICUData(String path);
    }

    public static final Companion Companion = new Companion();

    private ZynaApplication() {}
}
