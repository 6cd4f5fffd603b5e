// A GATT characteristic with its descriptors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/os/ParcelUuid.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothGattService;

class BluetoothGattCharacteristic : public android::Parcelable {
public:
    static constexpr int32_t PROPERTY_WRITE_NO_RESPONSE = 0x04;
    static constexpr int32_t WRITE_TYPE_NO_RESPONSE = 1;
    static constexpr int32_t WRITE_TYPE_DEFAULT = 2;

    BluetoothGattCharacteristic();
    // keySize 16; writeType 1 when properties has PROPERTY_WRITE_NO_RESPONSE, 2 otherwise.
    // A null uuid is taken as a fresh nil UUID.
    BluetoothGattCharacteristic(std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instance,
                                int32_t properties, int32_t permissions);
    // Default state, then readFromParcel.
    explicit BluetoothGattCharacteristic(const android::Parcel* parcel);
    ~BluetoothGattCharacteristic() override = default;

    // Copies share uuid and value; back-references (own and the descriptors') are copied unchanged.
    BluetoothGattCharacteristic(const BluetoothGattCharacteristic&) = default;
    BluetoothGattCharacteristic& operator=(const BluetoothGattCharacteristic&) = default;

    // UUID layout, instance, properties, permissions, keySize, writeType, descriptor list.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // Reads into a fresh UUID, then the fields and the descriptor list, and points every
    // descriptor's back-reference at this object. BAD_VALUE without a parcel; otherwise the
    // first failing read's status, keeping what was read before it.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    // "characteristicUUID=..., instance=..., properties=..., permissions=..., writeType=..." and
    // ", value=..." when one is held.
    std::string toString() const;

    std::shared_ptr<android::os::ParcelUuid> uuid;
    int32_t instance = 0;
    int32_t properties = 0;
    int32_t permissions = 0;
    int32_t keySize = 16;
    int32_t writeType = WRITE_TYPE_DEFAULT;
    // The owning service, set when that service is read from a parcel; valid only while the owner
    // stays where it is.
    BluetoothGattService* service = nullptr;
    // The last value read, written or notified; may be null; never sent.
    std::shared_ptr<com::talvane::quillet::interfaces::ParcelByteArray> value;
    std::vector<BluetoothGattDescriptor> descriptors;
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
