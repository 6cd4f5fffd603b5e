/*
 * Moves one included GATT service through a Parcel as the UUID layout, the instance id and the
 * service type. The parcel carries no field tags, so writer and reader must keep this same order.
 * Each side stops at the first step that fails and returns its status.
 */
#include <android/bluetooth/BluetoothGattIncludedService.h>

#include "UuidLayout.h"

namespace android {
namespace bluetooth {

BluetoothGattIncludedService::BluetoothGattIncludedService() : uuid(freshUuid()) {}

BluetoothGattIncludedService::BluetoothGattIncludedService(
        std::shared_ptr<android::os::ParcelUuid> uuid, int32_t instanceId, int32_t serviceType)
    : uuid(uuidOrNil(std::move(uuid))), instanceId(instanceId), serviceType(serviceType) {}

// Delegates first so that uuid already points to an object when parcel is null and readFromParcel
// returns before touching any field.
BluetoothGattIncludedService::BluetoothGattIncludedService(const android::Parcel* parcel)
    : BluetoothGattIncludedService() {
    readFromParcel(parcel);
}

android::status_t BluetoothGattIncludedService::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = writeUuidLayout(parcel, uuid);
    if (result == android::OK) result = parcel->writeInt32(instanceId);
    if (result == android::OK) result = parcel->writeInt32(serviceType);
    return result;
}

android::status_t BluetoothGattIncludedService::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = readUuidLayout(parcel, &uuid);
    if (result == android::OK) result = parcel->readInt32(&instanceId);
    if (result == android::OK) result = parcel->readInt32(&serviceType);
    return result;
}

} // namespace bluetooth
} // namespace android
