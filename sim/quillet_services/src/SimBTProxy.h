// The simulated Bluetooth proxy service: two advertising devices, one of them connectable with
// a small GATT database.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/le/ScanRecord.h>
#include <com/talvane/quillet/interfaces/BnAndroidBTProxy.h>

#include "Scriptable.h"

namespace kiro {
namespace sim {

// A device the simulated radio hears.
struct FakeDevice {
    std::string address;
    // Advertising data followed by the scan response, zero-padded to 62 bytes as a controller
    // reports legacy advertising.
    std::vector<uint8_t> advertising;
    int32_t rssi;
    bool connectable;
    // What the advertising data says, for matching scan filters.
    android::bluetooth::le::ScanRecord parsed;
};

// One scan filter as it came over the wire. Absent parts stay empty / false.
struct WireScanFilter {
    bool hasName = false;
    std::string name;
    bool hasAddress = false;
    std::string address;
    std::unique_ptr<android::os::ParcelUuid> serviceUuid;
    std::unique_ptr<android::os::ParcelUuid> serviceUuidMask;
    std::unique_ptr<android::os::ParcelUuid> serviceDataUuid;
    bool hasServiceData = false;
    std::vector<uint8_t> serviceData;
    bool hasServiceDataMask = false;
    std::vector<uint8_t> serviceDataMask;
    int32_t manufacturerId = 0;
    bool hasManufacturerData = false;
    std::vector<uint8_t> manufacturerData;
    bool hasManufacturerDataMask = false;
    std::vector<uint8_t> manufacturerDataMask;

    bool matches(const FakeDevice& device) const;
    std::string describe() const;
};

// The filters and settings of a scan request, as read after its token.
struct WireScanRequest {
    std::vector<WireScanFilter> filters;
    int32_t scanMode = 0;
    int32_t callbackType = 0;
    int32_t resultType = 0;
    int64_t reportDelayMillis = 0;
    int32_t matchMode = 0;
    int32_t matches = 0;
};

// Reads the filter list and the settings record. Bounded by the parcel: a count larger than
// what follows fails at the first missing element. UNEXPECTED_NULL for a null list, element or
// settings record.
android::status_t readScanFiltersAndSettings(const android::Parcel& data, WireScanRequest* out);

class SimBTProxy : public com::talvane::quillet::interfaces::BnAndroidBTProxy, public Scriptable {
public:
    using Status = android::binder::Status;
    using BluetoothGattService = android::bluetooth::BluetoothGattService;
    using BluetoothGattCharacteristic = android::bluetooth::BluetoothGattCharacteristic;
    using BluetoothGattDescriptor = android::bluetooth::BluetoothGattDescriptor;

    static constexpr const char* kHeartRateAddress = "C0:FF:EE:00:00:01";
    static constexpr const char* kBeaconAddress = "C0:FF:EE:00:00:02";

    SimBTProxy();

    // Scan requests carry write-only records, so this service reads them from the wire itself.
    android::status_t onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                 uint32_t flags) override;

    // Only reached by a caller in this process; filters cannot be inspected then, so every
    // device is reported.
    Status startBLEScan(
            const std::vector<android::bluetooth::le::ScanFilter>& filters,
            const android::bluetooth::le::ScanSettings& settings,
            const android::sp<com::talvane::quillet::interfaces::IAndroidBLEScanCallback>& callback,
            int32_t scanId, bool* ok) override;
    Status stopBLEScan(int32_t scanId, bool* ok) override;
    Status connectGatt(
            const android::bluetooth::BluetoothDevice& device, bool autoConnect,
            const android::sp<com::talvane::quillet::interfaces::IBluetoothGattCallback>& callback,
            int32_t transport, int32_t* connId) override;
    Status discoverServices(int32_t connId, bool* ok) override;
    Status getServices(
            int32_t connId, std::vector<BluetoothGattService>* services,
            com::talvane::quillet::interfaces::internal::AndroidBTProxyGetServicesMetadata*
                    metadata,
            bool* ok) override;
    Status readCharacteristic(int32_t connId, const BluetoothGattService& service,
                              const BluetoothGattCharacteristic& characteristic, bool* ok) override;
    Status writeCharacteristic(int32_t connId, const BluetoothGattService& service,
                               const BluetoothGattCharacteristic& characteristic,
                               const std::vector<uint8_t>& value, bool* ok) override;
    Status readDescriptor(int32_t connId, const BluetoothGattService& service,
                          const BluetoothGattCharacteristic& characteristic,
                          const BluetoothGattDescriptor& descriptor, bool* ok) override;
    Status writeDescriptor(int32_t connId, const BluetoothGattService& service,
                           const BluetoothGattCharacteristic& characteristic,
                           const BluetoothGattDescriptor& descriptor,
                           const std::vector<uint8_t>& value, bool* ok) override;
    Status setCharacteristicNotification(int32_t connId, const BluetoothGattService& service,
                                         const BluetoothGattCharacteristic& characteristic,
                                         bool enable, bool* ok) override;
    Status disconnect(int32_t connId, bool* ok) override;
    Status close(int32_t connId, bool* ok) override;

    // "set connId <n>" (what the next connectGatt answers), "set scanError <n>" (the next scan
    // fails with it), "set extraServices <n>", "set numServices <n>|auto" (the count reported
    // by getServices), "notify <uuid16> <hex>" (to every connection notifying on that
    // characteristic), "state <connId> <status> <newState>".
    bool command(const std::vector<std::string>& args, std::string* reply) override;

private:
    struct Connection {
        std::string address;
        android::sp<com::talvane::quillet::interfaces::IBluetoothGattCallback> callback;
        // Instances of the characteristics with notifications on.
        std::set<int32_t> notifying;
        // A GATT client knows no attributes until discovery has run on the live link, and
        // forgets the link at a disconnect; only close ends the connection id.
        bool connected = true;
        bool discovered = false;
    };

    android::status_t serveStartScan(const android::Parcel& data, android::Parcel* reply);
    bool startScan(const std::vector<WireScanFilter>* filters, int64_t reportDelayMillis,
                   const android::sp<android::IBinder>& callback, int32_t scanId);
    // All require mLock. Null when the connection, service or characteristic is unknown;
    // attributeConnectionLocked also when the link is down or its services were never
    // discovered.
    Connection* connectionLocked(int32_t connId);
    Connection* attributeConnectionLocked(int32_t connId);
    BluetoothGattService* serviceLocked(const BluetoothGattService& wanted);
    BluetoothGattCharacteristic* characteristicLocked(BluetoothGattService& service,
                                                      const BluetoothGattCharacteristic& wanted);
    // What a GATT request names, found under mLock the way every such request must: the
    // connection must be up and discovered, and a descriptor is looked for only when named.
    // Fields are null where nothing matches.
    struct Attribute {
        Connection* connection = nullptr;
        BluetoothGattService* service = nullptr;
        BluetoothGattCharacteristic* characteristic = nullptr;
        BluetoothGattDescriptor* descriptor = nullptr;
    };
    Attribute attributeLocked(int32_t connId, const BluetoothGattService& service,
                              const BluetoothGattCharacteristic& characteristic,
                              const BluetoothGattDescriptor* descriptor = nullptr);

    std::mutex mLock;
    std::vector<FakeDevice> mDevices;
    std::vector<BluetoothGattService> mDatabase;
    std::map<int32_t, android::sp<android::IBinder>> mScans;
    std::map<int32_t, Connection> mConnections;
    int32_t mNextConnId = 1;
    bool mConnIdOverride = false;
    int32_t mConnIdAnswer = 0;
    bool mScanErrorPending = false;
    int32_t mScanError = 0;
    bool mNumServicesOverride = false;
    int32_t mNumServicesAnswer = 0;
    int mExtraServices = 0;
};

} // namespace sim
} // namespace kiro
