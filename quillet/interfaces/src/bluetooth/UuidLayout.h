// The UUID layout inside the GATT records: the UUID's own fields, without a presence marker.
#pragma once

#include <memory>

#include <binder/Parcel.h>

#include <android/os/ParcelUuid.h>

namespace android {
namespace bluetooth {

inline std::shared_ptr<android::os::ParcelUuid> freshUuid() {
    return std::make_shared<android::os::ParcelUuid>();
}

inline std::shared_ptr<android::os::ParcelUuid> uuidOrNil(
        std::shared_ptr<android::os::ParcelUuid> uuid) {
    return uuid != nullptr ? std::move(uuid) : freshUuid();
}

// A record whose uuid was cleared by its owner still writes a well-formed (nil) layout.
inline android::status_t writeUuidLayout(android::Parcel* parcel,
                                         const std::shared_ptr<android::os::ParcelUuid>& uuid) {
    if (uuid == nullptr) return android::os::ParcelUuid().writeToParcel(parcel);
    return uuid->writeToParcel(parcel);
}

// Reads into a new UUID object, so that a copy of the record that shares the old one keeps it.
inline android::status_t readUuidLayout(const android::Parcel* parcel,
                                        std::shared_ptr<android::os::ParcelUuid>* uuid) {
    *uuid = freshUuid();
    return (*uuid)->readFromParcel(parcel);
}

inline std::string uuidText(const std::shared_ptr<android::os::ParcelUuid>& uuid) {
    return uuid != nullptr ? uuid->toString() : android::os::ParcelUuid().toString();
}

} // namespace bluetooth
} // namespace android
