#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// An accessory seen by a discovery scan, with its raw advertisement.
class DiscoveredAccessory : public android::Parcelable {
public:
    DiscoveredAccessory();
    DiscoveredAccessory(const DiscoveredAccessory& other);
    // Arguments in the order callers think of them, which is not the wire order.
    DiscoveredAccessory(android::String16 uuid, android::String16 name, android::String16 address, int vendorId,
                        int productId, int transport, int reservedValue, int beaconType,
                        std::vector<uint8_t> advertisementData, int rssi);
    DiscoveredAccessory& operator=(const DiscoveredAccessory& other);
    ~DiscoveredAccessory() override;

    // Wire layout: String16 uuid, int32 vendorId, int32 productId, int32 transport, int32
    // reservedValue, String16 address, String16 name, int32 beaconType, byte vector
    // advertisementData, int32 rssi. Both return OK whatever the individual reads and writes gave.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    android::String16 getUuid() const;
    int getVendorId() const;
    int getProductId() const;
    int getTransport() const;
    android::String16 getAddress() const;
    android::String16 getName() const;
    int getBeaconType() const;
    int getRssi() const;

    // Beacon type 1 carries product data: the whole advertisement; empty for other types.
    std::vector<uint8_t> getProductData() const;
    // Beacon type 2 carries an app id in its first byte and app data after it; with another type,
    // or fewer than two bytes, the id is -1 and the data empty.
    int getAppId() const;
    std::vector<uint8_t> getAppData() const;

private:
    android::String16 uuid;
    int32_t vendorId;
    int32_t productId;
    int32_t transport;
    // Meaning unknown to the client; carried unchanged so a record can be passed on intact.
    int32_t reservedValue;
    android::String16 address;
    android::String16 name;
    int32_t beaconType;
    std::vector<uint8_t> advertisementData;
    int32_t rssi;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
