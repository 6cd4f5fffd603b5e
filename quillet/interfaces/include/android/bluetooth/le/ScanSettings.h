// The parameters of a BLE scan, interpreted by the Bluetooth proxy service. Sent only.
#pragma once

#include <cstdint>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {
namespace le {

class ScanSettings : public android::Parcelable {
public:
    // The six values go to the parcel in this order, unchanged.
    ScanSettings(int32_t scanMode, int32_t callbackType, int32_t scanResultType,
                 int64_t reportDelayMillis, int32_t matchMode, int32_t numOfMatchesPerFilter);
    ~ScanSettings() override = default;

    ScanSettings(const ScanSettings&) = default;
    ScanSettings& operator=(const ScanSettings&) = default;

    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Unsupported: logs and returns INVALID_OPERATION.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int32_t getScanMode() const { return mScanMode; }
    int32_t getCallbackType() const { return mCallbackType; }
    int32_t getScanResultType() const { return mScanResultType; }
    int64_t getReportDelayMillis() const { return mReportDelayMillis; }
    int32_t getMatchMode() const { return mMatchMode; }
    int32_t getNumOfMatchesPerFilter() const { return mNumOfMatchesPerFilter; }

private:
    int32_t mScanMode;
    int32_t mCallbackType;
    int32_t mScanResultType;
    int64_t mReportDelayMillis;
    int32_t mMatchMode;
    int32_t mNumOfMatchesPerFilter;
};

} // namespace le
} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
