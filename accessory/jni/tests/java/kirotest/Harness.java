package kirotest;

/** Loads the bridge from managed code, so that its JNI_OnLoad finds classes through this loader. */
public final class Harness {
    private Harness() {}

    public static void load(String path) {
        System.load(path);
    }
}
