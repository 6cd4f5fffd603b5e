/*
 * Carries one discovered accessory across binder: identifiers, address, name, signal strength and
 * the raw advertisement bytes. writeToParcel() and readFromParcel() mirror each other field by
 * field, and the plain getters return copies of what was read. The advertisement bytes have no
 * fixed meaning of their own: beaconType decides whether getProductData() or the pair getAppId()
 * and getAppData() interprets them.
 */
#include <talvane/talvanekiro/DiscoveredAccessory.h>

namespace talvane {
namespace talvanekiro {

namespace {
// Beacon types that say how advertisementData is laid out: for 1 the whole vector is product data,
// for 2 the first byte is the app id and the rest is app data.
constexpr int kBeaconProductData = 1;
constexpr int kBeaconApp = 2;
}  // namespace

// A beaconType of 0 matches neither layout, so until readFromParcel() fills the object getAppId()
// gives -1 and both data getters give an empty vector.
DiscoveredAccessory::DiscoveredAccessory()
    : vendorId(0), productId(0), transport(0), reservedValue(0), beaconType(0), rssi(0) {}

DiscoveredAccessory::DiscoveredAccessory(const DiscoveredAccessory& other) = default;

// The parameter order differs from the wire order: name comes before address here, but after it in
// the parcel.
DiscoveredAccessory::DiscoveredAccessory(android::String16 uuid, android::String16 name, android::String16 address,
                                         int vendorId, int productId, int transport, int reservedValue,
                                         int beaconType, std::vector<uint8_t> advertisementData, int rssi)
    : uuid(std::move(uuid)),
      vendorId(vendorId),
      productId(productId),
      transport(transport),
      reservedValue(reservedValue),
      address(std::move(address)),
      name(std::move(name)),
      beaconType(beaconType),
      advertisementData(std::move(advertisementData)),
      rssi(rssi) {}

DiscoveredAccessory& DiscoveredAccessory::operator=(const DiscoveredAccessory& other) = default;

DiscoveredAccessory::~DiscoveredAccessory() = default;

// The order of these writes is the wire format; a field added or moved here must be added or moved
// in readFromParcel() at the same place.
android::status_t DiscoveredAccessory::writeToParcel(android::Parcel* parcel) const {
    parcel->writeString16(uuid);
    parcel->writeInt32(vendorId);
    parcel->writeInt32(productId);
    parcel->writeInt32(transport);
    parcel->writeInt32(reservedValue);
    parcel->writeString16(address);
    parcel->writeString16(name);
    parcel->writeInt32(beaconType);
    parcel->writeByteVector(advertisementData);
    parcel->writeInt32(rssi);
    return android::OK;
}

android::status_t DiscoveredAccessory::readFromParcel(const android::Parcel* parcel) {
    parcel->readString16(&uuid);
    parcel->readInt32(&vendorId);
    parcel->readInt32(&productId);
    parcel->readInt32(&transport);
    parcel->readInt32(&reservedValue);
    parcel->readString16(&address);
    parcel->readString16(&name);
    parcel->readInt32(&beaconType);
    parcel->readByteVector(&advertisementData);
    parcel->readInt32(&rssi);
    return android::OK;
}

android::String16 DiscoveredAccessory::getUuid() const { return uuid; }
int DiscoveredAccessory::getVendorId() const { return vendorId; }
int DiscoveredAccessory::getProductId() const { return productId; }
int DiscoveredAccessory::getTransport() const { return transport; }
android::String16 DiscoveredAccessory::getAddress() const { return address; }
android::String16 DiscoveredAccessory::getName() const { return name; }
int DiscoveredAccessory::getBeaconType() const { return beaconType; }
int DiscoveredAccessory::getRssi() const { return rssi; }

std::vector<uint8_t> DiscoveredAccessory::getProductData() const {
    if (beaconType != kBeaconProductData) return {};
    return advertisementData;
}

// Needs an id byte and at least one data byte. With beacon type 2, {7, 9} gives id 7 and app data
// {9}, while {7} alone gives -1.
int DiscoveredAccessory::getAppId() const {
    if (beaconType != kBeaconApp || advertisementData.size() < 2) return -1;
    return advertisementData[0];
}

std::vector<uint8_t> DiscoveredAccessory::getAppData() const {
    if (beaconType != kBeaconApp || advertisementData.size() < 2) return {};
    return std::vector<uint8_t>(advertisementData.begin() + 1, advertisementData.end());
}

}  // namespace talvanekiro
}  // namespace talvane
