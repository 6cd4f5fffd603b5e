package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class TalvaneMobileAccessoryServiceImpl {
    private static final TalvaneMobileAccessoryServiceImpl sInstance =
            new TalvaneMobileAccessoryServiceImpl();
    /** Lets a test make getInstance() come back empty. */
    public static volatile boolean sNoInstance;

    public static TalvaneMobileAccessoryServiceImpl getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classInitNative();
    public native boolean initNative();
    public native int registerClientNative();
    public native void unregisterClientNative(int clientId);
    public native int connectNative(int clientId, int handle, int unused);
    public native int deviceAvailableNative(byte[] first, int value, int unused, byte[] second);
    public native int disconnectNative(int clientId, int handle);
    public native int writeDataNative(int clientId, int handle, int value, int unused, byte[] data,
            boolean unused2, boolean flag);
    public native int sendCustomMessageNative(int clientId, int handle, int type, byte[] data,
            boolean flag);
    public native boolean subscribeCustomMessageNative(int clientId, int type);
    public native boolean unsubscribeCustomMessageNative(int clientId, int type);
    public native byte[] getAddressNative(int handle);
    public native AccessoryDelegate getDeviceHandleNative(byte[] address);

    void registerClientCallback(int clientId) {
        Recorder.record("registerClientCallback", clientId);
    }

    void unregisterClientCallback(int clientId) {
        Recorder.record("unregisterClientCallback", clientId);
    }

    void deviceStateChangedCallback(int clientId, int handle, byte[] name, int transportType,
            byte[] address, byte[] serial, byte[] type, long value64, long zero, int[] firsts,
            int[] seconds, int value16, int state, int status) {
        Recorder.record("deviceStateChangedCallback", clientId, handle, name, transportType,
                address, serial, type, value64, zero, firsts, seconds, value16, state, status);
    }

    void dataSentCallback(int clientId, int handle, int status, int tag) {
        Recorder.record("dataSentCallback", clientId, handle, status, tag);
    }

    void dataReceivedCallback(int clientId, int handle, int value, byte[] data) {
        Recorder.record("dataReceivedCallback", clientId, handle, value, data);
    }

    void deviceUpdateCallback(int handle, byte[] name, int transportType, byte[] address,
            byte[] serial, byte[] type, long value64, long zero, int[] firsts, int[] seconds,
            int value16) {
        Recorder.record("deviceUpdateCallback", handle, name, transportType, address, serial,
                type, value64, zero, firsts, seconds, value16);
    }

    void customMessageSentCallback(int clientId, int handle, int status, int tag) {
        Recorder.record("customMessageSentCallback", clientId, handle, status, tag);
    }

    void customMessageReceivedCallback(int clientId, int handle, int type, byte[] data) {
        Recorder.record("customMessageReceivedCallback", clientId, handle, type, data);
    }
}
