package kirotest;

import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/** What the managed callbacks received, as one line per call, for the native tests to read. */
public final class Recorder {
    private static final LinkedBlockingQueue<String> sCalls = new LinkedBlockingQueue<>();
    private static volatile String sThrowFrom;
    private static volatile String sLastThread = "";
    private static volatile long sLastNanos;

    private Recorder() {}

    /** Records "method(arg, ...)"; throws afterwards when a test asked this method to. */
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
