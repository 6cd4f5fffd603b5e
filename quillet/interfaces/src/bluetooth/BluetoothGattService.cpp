/*
 * Carries a GATT service and the lists that hang from it through a Parcel, and gives a text form
 * for logs. The identity (UUID, instance id, type) goes first, then the characteristics, then the
 * included services in the shorter form of BluetoothGattIncludedService. Reading follows the same
 * order and afterwards restores the links from the characteristics back to this object.
 */
#include <android/bluetooth/BluetoothGattService.h>

#include <android/log.h>

#include <android/bluetooth/BluetoothGattIncludedService.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "UuidLayout.h"

namespace android {
namespace bluetooth {

using com::talvane::quillet::interfaces::internal::readRecordList;
using com::talvane::quillet::interfaces::internal::writeRecordList;

BluetoothGattService::BluetoothGattService() : uuid(freshUuid()) {}

BluetoothGattService::BluetoothGattService(std::shared_ptr<android::os::ParcelUuid> uuid,
                                           int32_t instanceId, int32_t serviceType)
    : uuid(uuidOrNil(std::move(uuid))), instanceId(instanceId), serviceType(serviceType) {}

BluetoothGattService::BluetoothGattService(const android::Parcel* parcel)
    : BluetoothGattService() {
    readFromParcel(parcel);
}

android::status_t BluetoothGattService::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = writeUuidLayout(parcel, uuid);
    if (result == android::OK) result = parcel->writeInt32(instanceId);
    if (result == android::OK) result = parcel->writeInt32(serviceType);
    if (result == android::OK) result = writeRecordList(parcel, characteristics);
    if (result != android::OK) return result;
    // An included service travels as its identity only.
    std::vector<BluetoothGattIncludedService> included;
    included.reserve(includedServices.size());
    // The constructor called here swaps a null uuid for a fresh one, so an entry without a UUID
    // can still be written. Sending the short form also ends the nesting: services included by an
    // included service are not visited.
    for (const BluetoothGattService& entry : includedServices) {
        included.emplace_back(entry.uuid, entry.instanceId, entry.serviceType);
    }
    return writeRecordList(parcel, included);
}

android::status_t BluetoothGattService::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    __android_log_print(ANDROID_LOG_DEBUG, "BluetoothGattService", "readFromParcel");
    android::status_t result = readUuidLayout(parcel, &uuid);
    if (result == android::OK) result = parcel->readInt32(&instanceId);
    if (result == android::OK) result = parcel->readInt32(&serviceType);
    if (result == android::OK) result = readRecordList(*parcel, &characteristics);
    if (result != android::OK) return result;
    // Linked only once the list is complete. The pointer is the address of this very object, so it
    // holds good only while the object stays where it is.
    for (BluetoothGattCharacteristic& characteristic : characteristics) {
        characteristic.service = this;
    }
    std::vector<BluetoothGattIncludedService> included;
    result = readRecordList(*parcel, &included);
    // A failure here leaves includedServices as it was, although the identity and the
    // characteristics have already been replaced.
    if (result != android::OK) return result;
    // Replaced, not appended to, so reading a record twice does not duplicate its entries.
    includedServices.clear();
    includedServices.reserve(included.size());
    for (const BluetoothGattIncludedService& entry : included) {
        includedServices.emplace_back(entry.uuid, entry.instanceId, entry.serviceType);
    }
    return android::OK;
}

// The device address and advertisePreferred are not part of the parcel layout, so after a read
// they show what the object held before.
std::string BluetoothGattService::toString() const {
    return "serviceUUID=" + uuidText(uuid) + ", bluetoothDevice=" + device.address +
           ", instanceId=" + std::to_string(instanceId) +
           ", serviceType=" + std::to_string(serviceType) +
           ", advertisePreferred=" + (advertisePreferred ? "1" : "0");
}

} // namespace bluetooth
} // namespace android
