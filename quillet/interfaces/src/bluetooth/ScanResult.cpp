/*
 * Receives one scan hit from a Parcel: an optional device, an optional advertisement, the signal
 * strength and the timestamp. The advertisement arrives as a plain byte array and is decoded here
 * by ScanRecord::parseFromBytes. Results travel one way, so writing is refused.
 */
#include <android/bluetooth/le/ScanResult.h>

#include <android/log.h>

#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

namespace android {
namespace bluetooth {
namespace le {

ScanResult::ScanResult(std::shared_ptr<BluetoothDevice> device,
                       std::shared_ptr<ScanRecord> scanRecord, int32_t rssi,
                       int64_t timestampNanos)
    : device(std::move(device)),
      scanRecord(std::move(scanRecord)),
      rssi(rssi),
      timestampNanos(timestampNanos) {}

android::status_t ScanResult::writeToParcel(android::Parcel*) const {
    // Reported as an error so that a proxy never sends a result that the peer cannot read.
    __android_log_print(ANDROID_LOG_ERROR, "ScanResult", "writeToParcel:unsupportedOperation");
    return android::INVALID_OPERATION;
}

android::status_t ScanResult::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    int32_t marker = 0;
    android::status_t result = parcel->readInt32(&marker);
    if (result != android::OK) return result;
    // With marker 0 nothing follows for the device, and the field keeps its earlier value.
    if (marker != 0) device = std::make_shared<BluetoothDevice>(parcel);

    result = parcel->readInt32(&marker);
    if (result != android::OK) return result;
    if (marker != 0) {
        // The array must be consumed here even if only the later fields matter, because rssi
        // starts right after it. An array that cannot be read counts as empty.
        com::talvane::quillet::interfaces::ParcelByteArray advertisement(parcel);
        scanRecord = std::make_shared<ScanRecord>(
                ScanRecord::parseFromBytes(advertisement.getBytes()));
    }

    result = parcel->readInt32(&rssi);
    if (result != android::OK) return result;
    return parcel->readInt64(&timestampNanos);
}

} // namespace le
} // namespace bluetooth
} // namespace android
