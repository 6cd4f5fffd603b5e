/*
 * Builds GATT characteristics, prints them, and turns them into and out of parcels together with
 * their descriptors. Reading and writing follow the same fixed sequence of fields, and the first
 * failure ends it. The value and each descriptor's link to its characteristic are not in the
 * parcel; the link is set again after reading.
 */
#include <android/bluetooth/BluetoothGattCharacteristic.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "UuidLayout.h"

namespace android {
namespace bluetooth {

using com::talvane::quillet::interfaces::internal::readRecordList;
using com::talvane::quillet::interfaces::internal::writeRecordList;

BluetoothGattCharacteristic::BluetoothGattCharacteristic() : uuid(freshUuid()) {}

// writeType follows from properties: if PROPERTY_WRITE_NO_RESPONSE is set it becomes
// WRITE_TYPE_NO_RESPONSE, even when other bits are set too; with properties 0 it is
// WRITE_TYPE_DEFAULT.
BluetoothGattCharacteristic::BluetoothGattCharacteristic(
        std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instance, int32_t properties,
        int32_t permissions)
    : uuid(uuidOrNil(std::move(uuid))),
      instance(instance),
      properties(properties),
      permissions(permissions),
      keySize(16),
      writeType((properties & PROPERTY_WRITE_NO_RESPONSE) != 0 ? WRITE_TYPE_NO_RESPONSE
                                                               : WRITE_TYPE_DEFAULT) {}

// Delegates first so that uuid is already set when readUuidLayout is handed its address.
BluetoothGattCharacteristic::BluetoothGattCharacteristic(const android::Parcel* parcel)
    : BluetoothGattCharacteristic() {
    readFromParcel(parcel);
}

android::status_t BluetoothGattCharacteristic::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = writeUuidLayout(parcel, uuid);
    if (result == android::OK) result = parcel->writeInt32(instance);
    if (result == android::OK) result = parcel->writeInt32(properties);
    if (result == android::OK) result = parcel->writeInt32(permissions);
    if (result == android::OK) result = parcel->writeInt32(keySize);
    // Sent as stored, and not worked out again from properties on reading, so a writeType changed
    // after construction survives the trip.
    if (result == android::OK) result = parcel->writeInt32(writeType);
    if (result == android::OK) result = writeRecordList(parcel, descriptors);
    return result;
}

android::status_t BluetoothGattCharacteristic::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = readUuidLayout(parcel, &uuid);
    if (result == android::OK) result = parcel->readInt32(&instance);
    if (result == android::OK) result = parcel->readInt32(&properties);
    if (result == android::OK) result = parcel->readInt32(&permissions);
    if (result == android::OK) result = parcel->readInt32(&keySize);
    if (result == android::OK) result = parcel->readInt32(&writeType);
    if (result == android::OK) result = readRecordList(*parcel, &descriptors);
    if (result != android::OK) return result;
    // Runs only after the whole list has been read, since the descriptors arrive without an owner.
    for (BluetoothGattDescriptor& descriptor : descriptors) descriptor.characteristic = this;
    return android::OK;
}

std::string BluetoothGattCharacteristic::toString() const {
    std::string text = "characteristicUUID=" + uuidText(uuid) +
                       ", instance=" + std::to_string(instance) +
                       ", properties=" + std::to_string(properties) +
                       ", permissions=" + std::to_string(permissions) +
                       ", writeType=" + std::to_string(writeType);
    // value may be null, and then the text ends with writeType.
    if (value != nullptr) text += ", value=" + value->toString();
    return text;
}

} // namespace bluetooth
} // namespace android
