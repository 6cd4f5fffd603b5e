package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class DfuManager {
    private static final DfuManager sInstance = new DfuManager();

    public static volatile boolean sNoInstance;

    public static DfuManager getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classDfuInitNative();
    public native boolean initDfuNative();
    public native int getFirmwareInformationNative(int clientId, int handle);
    public native int startComponentUpdateNative(int clientId, int handle, String name, int value,
            int version, boolean versionIs16Bit, String signature);
    public native int updateComponentNative(int clientId, int handle, byte[] data);
    public native int commitFirmwareNative(int clientId, int handle, int version, String name,
            String locale, int[] versions, String[] names, int count, boolean flag);
    public native int getFirmwarePreferenceNative(int clientId, int handle, int version,
            String name, String locale, int[] versions, String[] names, int[] values,
            String[] texts, int count, byte[] metadata);

    void firmwareInformationReceivedCallback(int clientId, int handle, int version, byte[] name,
            byte[] locale, int[] versions, String[] names) {
        Recorder.record("firmwareInformationReceivedCallback", clientId, handle, version, name,
                locale, versions, names);
    }

    void componentUpdateSentCallback(int clientId, int handle, int status, int value) {
        Recorder.record("componentUpdateSentCallback", clientId, handle, status, value);
    }

    void componentUpdateConfirmedCallback(int clientId, int handle, boolean confirmed) {
        Recorder.record("componentUpdateConfirmedCallback", clientId, handle, confirmed);
    }

    void firmwareCommitConfirmedCallback(int clientId, int handle, boolean confirmed) {
        Recorder.record("firmwareCommitConfirmedCallback", clientId, handle, confirmed);
    }

    void firmwarePreferenceReceivedCallback(int clientId, int handle, int[] values,
            String[] names, int value) {
        Recorder.record("firmwarePreferenceReceivedCallback", clientId, handle, values, names,
                value);
    }
}
