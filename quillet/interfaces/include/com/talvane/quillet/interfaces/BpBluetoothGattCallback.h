// The proxy side of IBluetoothGattCallback: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IBluetoothGattCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpBluetoothGattCallback : public android::BpInterface<IBluetoothGattCallback> {
public:
    explicit BpBluetoothGattCallback(const android::sp<android::IBinder>& remote);
    ~BpBluetoothGattCallback() override = default;

    android::binder::Status onConnectionStateChange(int32_t status, int32_t newState) override;
    android::binder::Status onServicesDiscovered(int32_t status) override;
    android::binder::Status onCharacteristicRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) override;
    android::binder::Status onCharacteristicWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) override;
    android::binder::Status onCharacteristicChanged(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value) override;
    android::binder::Status onDescriptorRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) override;
    android::binder::Status onDescriptorWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
