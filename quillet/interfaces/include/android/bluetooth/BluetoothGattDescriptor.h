// A GATT descriptor of a remote device's database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/os/ParcelUuid.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothGattCharacteristic;

class BluetoothGattDescriptor : public android::Parcelable {
public:
    // Values written to a client characteristic configuration descriptor.
    static const std::vector<uint8_t> ENABLE_NOTIFICATION_VALUE;  // {0x01, 0x00}
    static const std::vector<uint8_t> ENABLE_INDICATION_VALUE;    // {0x02, 0x00}
    static const std::vector<uint8_t> DISABLE_NOTIFICATION_VALUE; // {0x00, 0x00}

    BluetoothGattDescriptor();
    // A null uuid is taken as a fresh nil UUID.
    BluetoothGattDescriptor(std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instance,
                            int32_t permissions);
    // Default state, then readFromParcel.
    explicit BluetoothGattDescriptor(const android::Parcel* parcel);
    ~BluetoothGattDescriptor() override = default;

    // Copies share uuid and value; the back-reference is copied unchanged.
    BluetoothGattDescriptor(const BluetoothGattDescriptor&) = default;
    BluetoothGattDescriptor& operator=(const BluetoothGattDescriptor&) = default;

    // UUID layout, instance, permissions. The value never goes to the parcel.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Reads into a fresh UUID, so a UUID shared with a copy keeps its value. BAD_VALUE without a
    // parcel; otherwise the first failing read's status, keeping what was read before it.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    // "descriptorUUID=..., instance=..., permissions=..." and ", value=..." when one is held.
    std::string toString() const;

    std::shared_ptr<android::os::ParcelUuid> uuid;
    int32_t instance = 0;
    int32_t permissions = 0;
    // The owning characteristic, set when that characteristic is read from a parcel; valid only
    // while the owner stays where it is (copies and moves do not adjust it).
    BluetoothGattCharacteristic* characteristic = nullptr;
    // The last value read, written or notified; may be null.
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> value;
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
