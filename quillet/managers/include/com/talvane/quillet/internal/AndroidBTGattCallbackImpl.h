// Serves the GATT events of one connection by calling the client's IAndroidBTGattCallback.
#pragma once

#include <memory>

#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <com/talvane/quillet/interfaces/BnBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>
#include <com/talvane/quillet/managers/IAndroidBTGattCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

// Runs on binder pool threads and always answers the service with an ok status. Records reach
// the client as local copies whose value is a fresh array of the received bytes and whose
// back-references lead to copies of the received service and characteristic, valid for the
// duration of the client call. A null client makes every event a logged no-op.
class AndroidBTGattCallbackImpl : public interfaces::BnBluetoothGattCallback {
public:
    explicit AndroidBTGattCallbackImpl(std::shared_ptr<managers::IAndroidBTGattCallback> callback);

    android::binder::Status onConnectionStateChange(int32_t status, int32_t newState) override;
    android::binder::Status onServicesDiscovered(int32_t status) override;
    android::binder::Status onCharacteristicRead(
            const android::bluetooth::BluetoothGattService& service,
            const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            const interfaces::ParcelByteArray& value, int32_t status) override;
    android::binder::Status onCharacteristicWrite(
            const android::bluetooth::BluetoothGattService& service,
            const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            const interfaces::ParcelByteArray& value, int32_t status) override;
    android::binder::Status onCharacteristicChanged(
            const android::bluetooth::BluetoothGattService& service,
            const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            const interfaces::ParcelByteArray& value) override;
    android::binder::Status onDescriptorRead(
            const android::bluetooth::BluetoothGattService& service,
            const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            const android::bluetooth::BluetoothGattDescriptor& descriptor,
            const interfaces::ParcelByteArray& value, int32_t status) override;
    android::binder::Status onDescriptorWrite(
            const android::bluetooth::BluetoothGattService& service,
            const android::bluetooth::BluetoothGattCharacteristic& characteristic,
            const android::bluetooth::BluetoothGattDescriptor& descriptor,
            const interfaces::ParcelByteArray& value, int32_t status) override;

private:
    std::shared_ptr<managers::IAndroidBTGattCallback> mCallback;
};

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
