#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// An accessory known to the mobile-accessory service, connected or not. The service names an
// accessory by deviceId alone, so a client may hand back a record it built itself.
class Accessory : public android::Parcelable {
public:
    Accessory();
    Accessory(const Accessory& other);
    Accessory(int deviceId, int productId, android::String16 address);
    Accessory& operator=(const Accessory& other);
    ~Accessory() override;

    // Wire layout: int32 deviceId, int32 productId, String16 address. Both return OK whatever the
    // individual reads and writes gave; a short parcel leaves the remaining fields as they were.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int getDeviceId() const;
    int getProductId() const;
    android::String16 getAddress() const;
    int getTransportType() const;
    int getSupportedStreams() const;
    android::String16 toString() const;

    // Live accessors: each asks the service about deviceId through the process's
    // TalvaneMobileAccessoryManager connection (one binder call each). Without a service, or when
    // the call fails, they return an empty text, 0 or false; a failure is logged.
    android::String16 getName() const;
    android::String16 getSerialNumber() const;
    // The low 32 bits of the service's 64-bit answer.
    int getFeatures() const;
    int getAttributes() const;
    int getTransactionLimit() const;
    bool isConnected() const;

private:
    int32_t deviceId;
    int32_t productId;
    android::String16 address;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
