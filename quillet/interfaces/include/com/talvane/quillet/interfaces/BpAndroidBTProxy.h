// The proxy side of IAndroidBTProxy: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IAndroidBTProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

// Sends Bluetooth LE scan and GATT client requests to a remote binder service. The class declares
// no fields of its own, so callers keep the ids that link calls: a scanId they pass in themselves,
// and the connId that connectGatt hands out for the later GATT calls. Each request has two
// results, the binder status and the service's own output, and the output means something only
// when the status is ok. Scan results and GATT events arrive separately, through the callback
// objects given to startBLEScan and connectGatt.
class BpAndroidBTProxy : public android::BpInterface<IAndroidBTProxy> {
public:
    explicit BpAndroidBTProxy(const android::sp<android::IBinder>& remote);
    ~BpAndroidBTProxy() override = default;

    // Filters and settings only travel outward, since their readFromParcel returns
    // INVALID_OPERATION.
    android::binder::Status startBLEScan(
        const std::vector<android::bluetooth::le::ScanFilter>& filters,
        const android::bluetooth::le::ScanSettings& settings,
        const android::sp<IAndroidBLEScanCallback>& callback, int32_t scanId, bool* ok) override;
    android::binder::Status stopBLEScan(int32_t scanId, bool* ok) override;
    android::binder::Status connectGatt(const android::bluetooth::BluetoothDevice& device,
        bool autoConnect, const android::sp<IBluetoothGattCallback>& callback, int32_t transport,
        int32_t* connId) override;
    // Yields no service list; getServices fetches that in a separate transaction.
    android::binder::Status discoverServices(int32_t connId, bool* ok) override;
    // Each service's characteristics point back at that service object, and a copied service keeps
    // pointers to its source, so take care when moving entries out of the vector.
    android::binder::Status getServices(int32_t connId,
        std::vector<android::bluetooth::BluetoothGattService>* services,
        internal::AndroidBTProxyGetServicesMetadata* metadata, bool* ok) override;
    // Only a flag returns here; the bytes have their place in onCharacteristicRead of the
    // callback.
    android::binder::Status readCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool* ok) override;
    android::binder::Status writeCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const std::vector<uint8_t>& value, bool* ok) override;
    android::binder::Status readDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, bool* ok) override;
    android::binder::Status writeDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor,
        const std::vector<uint8_t>& value, bool* ok) override;
    android::binder::Status setCharacteristicNotification(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool enable,
        bool* ok) override;
    android::binder::Status disconnect(int32_t connId, bool* ok) override;
    // Separate transaction from disconnect; neither call sends the other.
    android::binder::Status close(int32_t connId, bool* ok) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
