/*
 * Holds the options of a Bluetooth LE scan and writes them to a Parcel as a fixed run of numbers
 * without markers. The peer tells the fields apart by position alone, so order and width are both
 * part of the format.
 */
#include <android/bluetooth/le/ScanSettings.h>

#include <android/log.h>

namespace android {
namespace bluetooth {
namespace le {

ScanSettings::ScanSettings(int32_t scanMode, int32_t callbackType, int32_t scanResultType,
                           int64_t reportDelayMillis, int32_t matchMode,
                           int32_t numOfMatchesPerFilter)
    : mScanMode(scanMode),
      mCallbackType(callbackType),
      mScanResultType(scanResultType),
      mReportDelayMillis(reportDelayMillis),
      mMatchMode(matchMode),
      mNumOfMatchesPerFilter(numOfMatchesPerFilter) {}

android::status_t ScanSettings::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(mScanMode);
    if (result == android::OK) result = parcel->writeInt32(mCallbackType);
    if (result == android::OK) result = parcel->writeInt32(mScanResultType);
    // The one 64-bit field. The whole record takes 5 * 4 + 8 = 28 bytes, and a narrower write here
    // would shift the two fields after it.
    if (result == android::OK) result = parcel->writeInt64(mReportDelayMillis);
    if (result == android::OK) result = parcel->writeInt32(mMatchMode);
    if (result == android::OK) result = parcel->writeInt32(mNumOfMatchesPerFilter);
    return result;
}

// Settings are only sent, so the parcel is left untouched.
android::status_t ScanSettings::readFromParcel(const android::Parcel*) {
    __android_log_print(ANDROID_LOG_ERROR, "ScanSettings", "readFromParcel:unsupportedOperation");
    return android::INVALID_OPERATION;
}

} // namespace le
} // namespace bluetooth
} // namespace android
