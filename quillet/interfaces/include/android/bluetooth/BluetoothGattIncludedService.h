// The wire form of a service included by another: only its identity.
#pragma once

#include <cstdint>
#include <memory>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/os/ParcelUuid.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothGattIncludedService : public android::Parcelable {
public:
    BluetoothGattIncludedService();
    // A null uuid is taken as a fresh nil UUID.
    BluetoothGattIncludedService(std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instanceId,
                                 int32_t serviceType);
    // Default state (a fresh nil UUID), then readFromParcel.
    explicit BluetoothGattIncludedService(const android::Parcel* parcel);
    ~BluetoothGattIncludedService() override = default;

    BluetoothGattIncludedService(const BluetoothGattIncludedService&) = default;
    BluetoothGattIncludedService& operator=(const BluetoothGattIncludedService&) = default;

    // UUID layout, instanceId, serviceType.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Reads into a fresh UUID. BAD_VALUE without a parcel; otherwise the first failing read.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::shared_ptr<android::os::ParcelUuid> uuid;
    int32_t instanceId = 0;
    int32_t serviceType = 0;
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
