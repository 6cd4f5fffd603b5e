// A GATT service of a remote device, with its characteristics and included services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/os/ParcelUuid.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothGattService : public android::Parcelable {
public:
    BluetoothGattService();
    // A null uuid is taken as a fresh nil UUID.
    BluetoothGattService(std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instanceId,
                         int32_t serviceType);
    // Default state, then readFromParcel.
    explicit BluetoothGattService(const android::Parcel* parcel);
    ~BluetoothGattService() override = default;

    // Copies share the UUIDs; the characteristics' back-references still name the source.
    BluetoothGattService(const BluetoothGattService&) = default;
    BluetoothGattService& operator=(const BluetoothGattService&) = default;

    // UUID layout, instanceId, serviceType, characteristic list, and an included-service list
    // built from the uuid, instanceId and serviceType of every entry of includedServices.
    // device and advertisePreferred never go to the parcel.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Reads into a fresh UUID, then the fields; the characteristic list replaces characteristics
    // (each pointing back at this object) and the included-service list replaces
    // includedServices. BAD_VALUE without a parcel; otherwise the first failing read's status,
    // keeping what was read before it.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    // "serviceUUID=..., bluetoothDevice=..., instanceId=..., serviceType=...,
    // advertisePreferred=0|1".
    std::string toString() const;

    BluetoothDevice device;
    std::shared_ptr<android::os::ParcelUuid> uuid;
    int32_t instanceId = 0;
    bool advertisePreferred = false;
    int32_t serviceType = 0;
    std::vector<BluetoothGattCharacteristic> characteristics;
    std::vector<BluetoothGattService> includedServices;
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
