package com.talvane.server.talvanekiro;

import kirotest.Recorder;

public class AccessoryDelegate {
    private final int mHandle;
    private final int mTransportType;
    private final byte[] mAddress;

    public AccessoryDelegate(int handle, int transportType, byte[] address) {
        mHandle = handle;
        mTransportType = transportType;
        mAddress = address;
    }

    @Override
    public String toString() {
        return "AccessoryDelegate(" + mHandle + ", " + mTransportType + ", "
                + Recorder.format(mAddress) + ")";
    }
}
