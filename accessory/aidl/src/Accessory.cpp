/*
 * Holds an accessory's identity as two ids and an address, carries it through a Parcel, and
 * answers questions about the live accessory by asking the service. The ids and the address are a
 * local snapshot, while name, serial number, features, attributes, transaction limit and connected
 * state are fetched again on each call. Those live accessors take the process-wide proxy from
 * TalvaneMobileAccessoryManager::getService, identify the accessory by deviceId alone, and fall
 * back to an empty string, 0 or false when there is no service or the call fails.
 */
#include <talvane/talvanekiro/Accessory.h>

#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <binder/Status.h>
#include <log/log.h>
#include <utils/String8.h>

using android::binder::Status;

namespace talvane {
namespace talvanekiro {

Accessory::Accessory() : deviceId(0), productId(0) {}

Accessory::Accessory(const Accessory& other)
    : android::Parcelable(), deviceId(other.deviceId), productId(other.productId), address(other.address) {}

Accessory::Accessory(int deviceId, int productId, android::String16 address)
    : deviceId(deviceId), productId(productId), address(std::move(address)) {}

Accessory& Accessory::operator=(const Accessory& other) {
    deviceId = other.deviceId;
    productId = other.productId;
    address = other.address;
    return *this;
}

Accessory::~Accessory() = default;

// The field order is the wire format: deviceId, productId, then address, with no tags between
// them. readFromParcel must take the fields in this same order, so a change to one needs the same
// change in the other.
android::status_t Accessory::writeToParcel(android::Parcel* parcel) const {
    parcel->writeInt32(deviceId);
    parcel->writeInt32(productId);
    parcel->writeString16(address);
    return android::OK;
}

android::status_t Accessory::readFromParcel(const android::Parcel* parcel) {
    parcel->readInt32(&deviceId);
    parcel->readInt32(&productId);
    parcel->readString16(&address);
    return android::OK;
}

int Accessory::getDeviceId() const { return deviceId; }
int Accessory::getProductId() const { return productId; }
android::String16 Accessory::getAddress() const { return address; }
// Like getSupportedStreams, a fixed answer that consults neither the fields nor the service; among
// the manager's transport constants 0 is BLUETOOTH_LE.
int Accessory::getTransportType() const { return 0; }
int Accessory::getSupportedStreams() const { return 0; }
android::String16 Accessory::toString() const { return android::String16("Accessory"); }

namespace {

// The live accessors log without a tag, unlike the manager itself.
void logFailure(const char* what, const Status& status) {
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "Exception in %s: %s", what, status.toString8().string());
}

}  // namespace

// With no proxy cached, getService looks the service up and may wait for it, so this and the other
// live accessors can block the calling thread.
android::String16 Accessory::getName() const {
    // The local strong pointer keeps the proxy alive through the call even if a death notice drops
    // the manager's cached one meanwhile.
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    android::String16 name;
    if (service == nullptr) return name;
    Status status = service->getAccessoryName(deviceId, &name);
    if (!status.isOk()) {
        logFailure("getAccessoryName", status);
        return android::String16();
    }
    return name;
}

android::String16 Accessory::getSerialNumber() const {
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    android::String16 serial;
    if (service == nullptr) return serial;
    Status status = service->getAccessorySerialNumber(deviceId, &serial);
    if (!status.isOk()) {
        logFailure("getAccessorySerialNumber", status);
        return android::String16();
    }
    return serial;
}

int Accessory::getFeatures() const {
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    if (service == nullptr) return 0;
    int64_t features = 0;
    Status status = service->getAccessoryFeatures(deviceId, &features);
    if (!status.isOk()) {
        logFailure("getAccessoryFeatures", status);
        return 0;
    }
    // Keeps the low 32 bits of the 64-bit reply: 0x100000005 comes back as 5, and a reply with bit
    // 31 set comes back negative.
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(features)));
}

int Accessory::getAttributes() const {
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    if (service == nullptr) return 0;
    int64_t attributes = 0;
    Status status = service->getAccessoryAttributes(deviceId, &attributes);
    if (!status.isOk()) {
        __android_log_print(ANDROID_LOG_ERROR, nullptr, "%s", status.toString8().string());
        return 0;
    }
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(attributes)));
}

int Accessory::getTransactionLimit() const {
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    if (service == nullptr) return 0;
    int32_t limit = 0;
    Status status = service->getTransactionLimit(deviceId, &limit);
    if (!status.isOk()) {
        logFailure("getTransactionLimit", status);
        return 0;
    }
    return limit;
}

// False means disconnected, no service or a failed call; the caller cannot tell these apart from
// the result.
bool Accessory::isConnected() const {
    android::sp<ITalvaneMobileAccessoryManager> service = TalvaneMobileAccessoryManager::getService();
    if (service == nullptr) return false;
    bool connected = false;
    Status status = service->isConnected(deviceId, &connected);
    if (!status.isOk()) {
        logFailure("isConnected", status);
        return false;
    }
    return connected;
}

}  // namespace talvanekiro
}  // namespace talvane
