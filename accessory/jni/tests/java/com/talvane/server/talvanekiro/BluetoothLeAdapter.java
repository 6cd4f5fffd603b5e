package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class BluetoothLeAdapter {
    private static final BluetoothLeAdapter sInstance = new BluetoothLeAdapter();

    public static volatile boolean sNoInstance;

    public static BluetoothLeAdapter getInstance() {
        return sNoInstance ? null : sInstance;
    }

    public static native void classBleInitNative();
    public native boolean initBleNative();
    public native void bleAdapterStateChanged(boolean enabled);
    public native void bleDeviceFoundNative(byte[] address, byte[] scanData, int length, int rssi);
    public native void bleBondStateChangedNative(byte[] address, boolean bonded);
    public native void bleConnectionStateChangedNative(byte[] address, boolean connected, int value);
    public native void bleDataWriteCompleteNative(byte[] address, boolean success);
    public native void bleReceivedDataNative(byte[] address, byte[] data, int length);
    public native void bleMtuChangedNative(byte[] address, int mtu);
    public native void bleCongestedNative(byte[] address, boolean congested);

    void startBleDiscoveryCallback() {
        Recorder.record("startBleDiscoveryCallback");
    }

    void stopBleDiscoveryCallback() {
        Recorder.record("stopBleDiscoveryCallback");
    }

    void connectBleDeviceCallback(byte[] address, boolean autoConnect) {
        Recorder.record("connectBleDeviceCallback", address, autoConnect);
    }

    void disconnectBleDeviceCallback(byte[] address) {
        Recorder.record("disconnectBleDeviceCallback", address);
    }

    void writeDataCallback(byte[] address, byte[] data, int length) {
        Recorder.record("writeDataCallback", address, data, length);
    }
}
