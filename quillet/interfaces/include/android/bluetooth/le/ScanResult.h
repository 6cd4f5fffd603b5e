// One result of a BLE scan, as the Bluetooth proxy service sends it. Read only.
#pragma once

#include <cstdint>
#include <memory>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/le/ScanRecord.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {
namespace le {

class ScanResult : public android::Parcelable {
public:
    ScanResult() = default;
    ScanResult(std::shared_ptr<BluetoothDevice> device, std::shared_ptr<ScanRecord> scanRecord,
               int32_t rssi, int64_t timestampNanos);
    ~ScanResult() override = default;

    // Copies share the device and the scan record.
    ScanResult(const ScanResult&) = default;
    ScanResult& operator=(const ScanResult&) = default;

    // Unsupported: logs and returns INVALID_OPERATION, writing nothing.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Device marker and device, record marker and raw advertising data (parsed into a new
    // ScanRecord), then the int32 and the int64 value. A zero marker leaves that field as it was.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    const std::shared_ptr<BluetoothDevice>& getDevice() const { return device; }
    const std::shared_ptr<ScanRecord>& getScanRecord() const { return scanRecord; }
    int32_t getRssi() const { return rssi; }
    int64_t getTimestampNanos() const { return timestampNanos; }

    std::shared_ptr<BluetoothDevice> device;
    std::shared_ptr<ScanRecord> scanRecord;
    // The two values the service sends after the records, carried unchanged.
    int32_t rssi = 0;
    int64_t timestampNanos = 0;
};

} // namespace le
} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
