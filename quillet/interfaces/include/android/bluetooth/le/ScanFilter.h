// One filter of a BLE scan. Native code builds and sends it; it is never read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/os/ParcelUuid.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {
namespace le {

class ScanFilter : public android::Parcelable {
public:
    ScanFilter() = default;
    ~ScanFilter() override = default;

    // Copies copy the strings and share the UUIDs and byte arrays.
    ScanFilter(const ScanFilter&) = default;
    ScanFilter& operator=(const ScanFilter&) = default;

    // An empty name or address still counts as set.
    void setDeviceName(const std::string& name);
    void setDeviceAddress(const std::string& address);
    // The filter shares the value with the caller; null means absent.
    void setServiceUuid(std::shared_ptr<android::os::ParcelUuid> uuid);
    void setServiceMask(std::shared_ptr<android::os::ParcelUuid> mask);
    void setServiceDataUuid(std::shared_ptr<android::os::ParcelUuid> uuid);
    void setServiceData(std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> data);
    void setServiceDataMask(
            std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mask);
    void setManufacturerId(int manufacturerId);
    void setManufacturerData(
            std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> data);
    void setManufacturerDataMask(
            std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mask);

    // Writes every part with its presence flag; byte arrays carry their count twice.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Unsupported: logs and returns INVALID_OPERATION.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

private:
    bool mHasDeviceName = false;
    std::string mDeviceName;
    bool mHasDeviceAddress = false;
    std::string mDeviceAddress;
    std::shared_ptr<android::os::ParcelUuid> mServiceUuid;
    std::shared_ptr<android::os::ParcelUuid> mServiceUuidMask;
    std::shared_ptr<android::os::ParcelUuid> mServiceDataUuid;
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mServiceData;
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mServiceDataMask;
    int32_t mManufacturerId = 0;
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mManufacturerData;
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> mManufacturerDataMask;
};

} // namespace le
} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
