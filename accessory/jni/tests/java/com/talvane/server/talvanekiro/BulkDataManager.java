package com.talvane.server.talvanekiro;

import java.util.List;
import kirotest.Recorder;
import talvane.talvanekiro.BulkDataManifest;

public class BulkDataManager {
    private static final BulkDataManager sInstance = new BulkDataManager();

    public static volatile boolean sNoInstance;

    public static BulkDataManager getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classBulkDataInitNative();
    public native boolean initBulkDataNative();
    public native int getBulkDataManifestNative(int clientId, int handle, int value, byte[] options);
    public native int requestBulkDataNative(int clientId, int handle, byte[] identifier,
            int category, int value, boolean flag);
    public native int notifyBulkDataCompletedNative(int clientId, int handle, byte[] identifier,
            int category, byte[] checksum);
    public native int addBulkDataManifestNative(int clientId, byte[] identifier, int category,
            byte[] categoryData);
    public native int removeBulkDataManifestNative(int clientId, byte[] identifier, int category);
    public native int sendBulkDataManifestNative(int clientId, int handle, int value,
            List<BulkDataManifest> manifests);
    public native int startBulkDataTransferNative(int clientId, int handle, byte[] identifier,
            int category, int value1, int value2, byte[] metadata);
    public native int stopBulkDataTransferNative(int clientId, int handle);
    public native int sendBulkDataBlockNative(int value, byte[] block);
    public native int notifyBulkDataAvailableNative(int clientId, int handle, byte[] identifier,
            int category);

    void manifestReceivedCallback(int clientId, int handle, BulkDataManifest[] manifests) {
        Recorder.record("manifestReceivedCallback", clientId, handle, manifests);
    }

    void transferStateChangedCallback(int clientId, int handle, byte[] identifier, int category,
            int state) {
        Recorder.record("transferStateChangedCallback", clientId, handle, identifier, category,
                state);
    }

    void dataReceivedCallback(int clientId, int handle, byte[] identifier, int category,
            int value1, int value2, byte[] data, byte[] metadata) {
        Recorder.record("dataReceivedCallback", clientId, handle, identifier, category, value1,
                value2, data, metadata);
    }

    void dataAvailableCallback(int clientId, int handle, byte[] identifier, int category) {
        Recorder.record("dataAvailableCallback", clientId, handle, identifier, category);
    }

    void dataRequestedCallback(int clientId, int handle, byte[] identifier, int category,
            int value, boolean flag) {
        Recorder.record("dataRequestedCallback", clientId, handle, identifier, category, value,
                flag);
    }

    void blockSentCallback(int clientId, int handle, byte[] identifier, int category, int value1,
            int value2) {
        Recorder.record("blockSentCallback", clientId, handle, identifier, category, value1,
                value2);
    }

    void transferCompletedCallback(int clientId, int handle, byte[] identifier, int category,
            int value, byte[] checksum) {
        Recorder.record("transferCompletedCallback", clientId, handle, identifier, category, value,
                checksum);
    }

    void manifestRequestedCallback(int clientId, int handle, int value, byte[] options) {
        Recorder.record("manifestRequestedCallback", clientId, handle, value, options);
    }
}
