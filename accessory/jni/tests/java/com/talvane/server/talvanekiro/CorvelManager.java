package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class CorvelManager {
    private static final CorvelManager sInstance = new CorvelManager();

    public static volatile boolean sNoInstance;

    public static CorvelManager getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classCorvelInitNative();
    public native boolean initCorvelNative();
    public native int sendCorvelMsgNative(int clientId, int handle, byte[] message);

    void corvelMsgReceivedCallback(int clientId, int handle, byte[] message) {
        Recorder.record("corvelMsgReceivedCallback", clientId, handle, message);
    }

    void corvelMsgSentCallback(int clientId, int handle, int status) {
        Recorder.record("corvelMsgSentCallback", clientId, handle, status);
    }
}
