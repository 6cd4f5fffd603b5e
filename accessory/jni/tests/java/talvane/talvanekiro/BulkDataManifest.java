package talvane.talvanekiro;

import kirotest.Recorder;

public class BulkDataManifest {
    private final byte[] mIdentifier;
    private final int mCategory;
    private final byte[] mData;
    private final boolean mWithData;

    public BulkDataManifest(byte[] identifier, int category) {
        mIdentifier = identifier;
        mCategory = category;
        mData = null;
        mWithData = false;
    }

    public BulkDataManifest(byte[] identifier, int category, byte[] categorySpecificData) {
        mIdentifier = identifier;
        mCategory = category;
        mData = categorySpecificData;
        mWithData = true;
    }

    public byte[] getIdentifier() {
        return mIdentifier;
    }

    public int getCategory() {
        return mCategory;
    }

    public byte[] getCategorySpecificData() {
        return mData;
    }

    @Override
    public String toString() {
        return mWithData
                ? "Manifest3(" + Recorder.format(mIdentifier) + ", " + mCategory + ", "
                        + Recorder.format(mData) + ")"
                : "Manifest2(" + Recorder.format(mIdentifier) + ", " + mCategory + ")";
    }
}
