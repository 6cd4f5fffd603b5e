package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class DiscoveryManager {
    private static final DiscoveryManager sInstance = new DiscoveryManager();

    public static volatile boolean sNoInstance;

    public static DiscoveryManager getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classDiscoveryInitNative();
    public native boolean initDiscoveryNative();
    public native int startDiscoveryNative(int clientId, short[] filters);
    public native int stopDiscoveryNative(int clientId);

    void deviceFoundCallback(int clientId, int v2, int v3, int v4, int v5, byte[] name,
            byte[] identifier, byte[] address, int v9, byte[] data, int rssi) {
        Recorder.record("deviceFoundCallback", clientId, v2, v3, v4, v5, name, identifier,
                address, v9, data, rssi);
    }
}
