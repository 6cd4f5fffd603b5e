/*
 * Collects the conditions of a Bluetooth LE scan through setters and writes them to a Parcel for
 * the peer. Optional fields travel behind a marker, 1 for present and 0 for absent, and a mask is
 * written only inside the branch of the value it belongs to. The order of the markers is the
 * format itself, so a field cannot be moved or left out without shifting all that follows. Writing
 * is the one supported direction.
 */
#include <android/bluetooth/le/ScanFilter.h>

#include <android/log.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace android {
namespace bluetooth {
namespace le {
namespace {

constexpr const char* kTag = "ScanFilter";

using com::talvane::quillet::interfaces::ParcelByteArray;
using com::talvane::quillet::interfaces::internal::toUtf16;

void logStep(const char* step) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s", step);
}

// The peer reads a byte array as a count of its own followed by the array's layout, which carries
// the count again.
android::status_t writeByteArray(android::Parcel* parcel, const ParcelByteArray& array) {
    // An array of two bytes is written as 1, 2, 2 and then the bytes. An empty array gives 1, 0,
    // 0, which the peer can tell from the single 0 of an absent one.
    android::status_t result = parcel->writeInt32(1);
    if (result == android::OK) result = parcel->writeInt32(array.getSize());
    if (result == android::OK) result = array.writeToParcel(parcel);
    return result;
}

} // namespace

void ScanFilter::setDeviceName(const std::string& name) {
    mDeviceName = name;
    // Presence is kept apart from the text, so an empty name still counts as set and is written
    // with marker 1.
    mHasDeviceName = true;
}

void ScanFilter::setDeviceAddress(const std::string& address) {
    mDeviceAddress = address;
    mHasDeviceAddress = true;
}

void ScanFilter::setServiceUuid(std::shared_ptr<android::os::ParcelUuid> uuid) {
    // A null pointer takes the condition out again, since writeToParcel tests the pointer for
    // presence.
    mServiceUuid = std::move(uuid);
}

void ScanFilter::setServiceMask(std::shared_ptr<android::os::ParcelUuid> mask) {
    // The mask is sent only together with a service UUID; set alone, it leaves no trace in the
    // parcel.
    mServiceUuidMask = std::move(mask);
}

void ScanFilter::setServiceDataUuid(std::shared_ptr<android::os::ParcelUuid> uuid) {
    mServiceDataUuid = std::move(uuid);
}

void ScanFilter::setServiceData(std::shared_ptr<ParcelByteArray> data) {
    mServiceData = std::move(data);
}

void ScanFilter::setServiceDataMask(std::shared_ptr<ParcelByteArray> mask) {
    mServiceDataMask = std::move(mask);
}

void ScanFilter::setManufacturerId(int manufacturerId) {
    mManufacturerId = manufacturerId;
}

void ScanFilter::setManufacturerData(std::shared_ptr<ParcelByteArray> data) {
    mManufacturerData = std::move(data);
}

void ScanFilter::setManufacturerDataMask(std::shared_ptr<ParcelByteArray> mask) {
    mManufacturerDataMask = std::move(mask);
}

android::status_t ScanFilter::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    logStep("writeToParcel");
    android::status_t result = android::OK;
// Returns from writeToParcel itself on the first failure, which is why it relies on the local
// result. The do/while wrapper makes each use a single statement. After a failure the parcel holds
// a partial filter.
#define QUILLET_WRITE(expr)                    \
    do {                                       \
        result = (expr);                       \
        if (result != android::OK) return result; \
    } while (0)

    if (mHasDeviceName) {
        logStep("writingDeviceName");
        QUILLET_WRITE(parcel->writeInt32(1));
        QUILLET_WRITE(parcel->writeString16(toUtf16(mDeviceName)));
    } else {
        QUILLET_WRITE(parcel->writeInt32(0));
    }

    if (mHasDeviceAddress) {
        logStep("writingDeviceAddress");
        QUILLET_WRITE(parcel->writeInt32(1));
        QUILLET_WRITE(parcel->writeString16(toUtf16(mDeviceAddress)));
    } else {
        QUILLET_WRITE(parcel->writeInt32(0));
    }

    if (mServiceUuid != nullptr) {
        logStep("writingServiceUuid");
        QUILLET_WRITE(parcel->writeInt32(1));
        QUILLET_WRITE(mServiceUuid->writeToParcel(parcel));
        // The mask has a marker only when the UUID is present. Without a UUID the whole group is
        // one 0, not two.
        if (mServiceUuidMask != nullptr) {
            logStep("writingServiceUuidMask");
            QUILLET_WRITE(parcel->writeInt32(1));
            QUILLET_WRITE(mServiceUuidMask->writeToParcel(parcel));
        } else {
            QUILLET_WRITE(parcel->writeInt32(0));
        }
    } else {
        QUILLET_WRITE(parcel->writeInt32(0));
    }

    if (mServiceDataUuid != nullptr) {
        logStep("writingDataUuid");
        QUILLET_WRITE(parcel->writeInt32(1));
        QUILLET_WRITE(mServiceDataUuid->writeToParcel(parcel));
        // The group nests three deep: no UUID gives 0; a UUID without data gives 1, the UUID, 0;
        // only when data is present does a marker for the mask follow.
        if (mServiceData != nullptr) {
            logStep("writingServiceData");
            QUILLET_WRITE(writeByteArray(parcel, *mServiceData));
            if (mServiceDataMask != nullptr) {
                logStep("writingServiceDataMask");
                QUILLET_WRITE(writeByteArray(parcel, *mServiceDataMask));
            } else {
                QUILLET_WRITE(parcel->writeInt32(0));
            }
        } else {
            QUILLET_WRITE(parcel->writeInt32(0));
        }
    } else {
        QUILLET_WRITE(parcel->writeInt32(0));
    }

    // The id has no marker and is written even when no manufacturer data is set, so the peer finds
    // it at this point in either case.
    QUILLET_WRITE(parcel->writeInt32(mManufacturerId));

    if (mManufacturerData != nullptr) {
        QUILLET_WRITE(writeByteArray(parcel, *mManufacturerData));
        if (mManufacturerDataMask != nullptr) {
            QUILLET_WRITE(writeByteArray(parcel, *mManufacturerDataMask));
        } else {
            QUILLET_WRITE(parcel->writeInt32(0));
        }
    } else {
        QUILLET_WRITE(parcel->writeInt32(0));
    }
#undef QUILLET_WRITE
    return android::OK;
}

// Refuses without looking at the parcel, so the filter keeps its state.
android::status_t ScanFilter::readFromParcel(const android::Parcel*) {
    __android_log_print(ANDROID_LOG_ERROR, kTag, "readFromParcel:unsupportedOperation");
    return android::INVALID_OPERATION;
}

} // namespace le
} // namespace bluetooth
} // namespace android
