/*
 * Builds GATT descriptors, prints them, and moves their uuid, instance and permissions through
 * parcels. A descriptor's value and its owning characteristic stay out of the parcel, so the
 * characteristic's reader sets the owner again and value bytes are passed as separate call
 * arguments.
 */
#include <android/bluetooth/BluetoothGattDescriptor.h>

#include "UuidLayout.h"

namespace android {
namespace bluetooth {

// Two bytes each, low byte first: 0x02, 0x00 below is the 16-bit number 2. The vectors are filled
// at run time, so static initializers in other source files must not depend on them.
const std::vector<uint8_t> BluetoothGattDescriptor::ENABLE_NOTIFICATION_VALUE = {0x01, 0x00};
const std::vector<uint8_t> BluetoothGattDescriptor::ENABLE_INDICATION_VALUE = {0x02, 0x00};
const std::vector<uint8_t> BluetoothGattDescriptor::DISABLE_NOTIFICATION_VALUE = {0x00, 0x00};

BluetoothGattDescriptor::BluetoothGattDescriptor() : uuid(freshUuid()) {}

BluetoothGattDescriptor::BluetoothGattDescriptor(std::shared_ptr<android::os::ParcelUuid> uuid,
                                                 int32_t instance, int32_t permissions)
    : uuid(uuidOrNil(std::move(uuid))), instance(instance), permissions(permissions) {}

BluetoothGattDescriptor::BluetoothGattDescriptor(const android::Parcel* parcel)
    : BluetoothGattDescriptor() {
    readFromParcel(parcel);
}

android::status_t BluetoothGattDescriptor::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = writeUuidLayout(parcel, uuid);
    if (result == android::OK) result = parcel->writeInt32(instance);
    if (result == android::OK) result = parcel->writeInt32(permissions);
    return result;
}

// A failure stops the sequence, so fields after the failing one keep their old values.
android::status_t BluetoothGattDescriptor::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = readUuidLayout(parcel, &uuid);
    if (result == android::OK) result = parcel->readInt32(&instance);
    if (result == android::OK) result = parcel->readInt32(&permissions);
    return result;
}

std::string BluetoothGattDescriptor::toString() const {
    std::string text = "descriptorUUID=" + uuidText(uuid) +
                       ", instance=" + std::to_string(instance) +
                       ", permissions=" + std::to_string(permissions);
    // Printed only when a value is set; reading from a parcel does not set one.
    if (value != nullptr) text += ", value=" + value->toString();
    return text;
}

} // namespace bluetooth
} // namespace android
