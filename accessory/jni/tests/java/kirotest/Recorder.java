package kirotest;

import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/** What the managed callbacks received, as one line per call, for the native tests to read. */
public final class Recorder {
    private static final LinkedBlockingQueue<String> sCalls = new LinkedBlockingQueue<>();
    private static volatile String sThrowFrom;
    private static volatile String sLastThread = "";
    private static volatile long sLastNanos;
    private static volatile String sHoldIn;
    private static volatile java.util.concurrent.CountDownLatch sRelease =
            new java.util.concurrent.CountDownLatch(0);

    private Recorder() {}

    /**
     * Records "method(arg, ...)"; then holds the calling thread when a test asked this method
     * to, and throws when a test asked it to.
     */
    public static void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            line.append(format(args[i]));
        }
        line.append(')');
        sLastThread = Thread.currentThread().getName();
        sLastNanos = System.nanoTime();
        sCalls.add(line.toString());
        if (method.equals(sHoldIn)) {
            sHoldIn = null;
            try {
                // Bounded, so that a test that forgets to release cannot hang the process.
                sRelease.await(10, TimeUnit.SECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        if (method.equals(sThrowFrom)) {
            sThrowFrom = null;
            throw new IllegalStateException("thrown by " + method);
        }
    }

    public static String format(Object value) {
        if (value == null) return "null";
        if (value instanceof String) return "\"" + value + "\"";
        if (value instanceof byte[]) {
            StringBuilder s = new StringBuilder("b\"");
            for (byte b : (byte[]) value) {
                int c = b & 0xff;
                if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') s.append((char) c);
                else s.append(String.format("\\x%02x", c));
            }
            return s.append('"').toString();
        }
        if (value instanceof int[]) return java.util.Arrays.toString((int[]) value);
        if (value instanceof Object[]) {
            StringBuilder s = new StringBuilder("[");
            Object[] items = (Object[]) value;
            for (int i = 0; i < items.length; i++) {
                if (i > 0) s.append(", ");
                s.append(format(items[i]));
            }
            return s.append(']').toString();
        }
        return value.toString();
    }

    /** The next recorded call, or null when none came within the time. */
    public static String next(long timeoutMs) throws InterruptedException {
        return sCalls.poll(timeoutMs, TimeUnit.MILLISECONDS);
    }

    public static int pending() {
        return sCalls.size();
    }

    public static void clear() {
        sCalls.clear();
        sThrowFrom = null;
        sHoldIn = null;
        sRelease.countDown();
    }

    /** The next call of the method stays inside the callback, once recorded, until release(). */
    public static void holdOnce(String method) {
        sRelease = new java.util.concurrent.CountDownLatch(1);
        sHoldIn = method;
    }

    public static void release() {
        sRelease.countDown();
    }

    public static void throwOnce(String method) {
        sThrowFrom = method;
    }

    public static String lastThread() {
        return sLastThread;
    }

    public static long lastNanos() {
        return sLastNanos;
    }

    public static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name) && t.isAlive()) return true;
        return false;
    }
}
