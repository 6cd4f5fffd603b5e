// GATT events of one connection, called by the Bluetooth proxy service.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

// Declares the calls through which a GATT client hears how its connection and its requests went.
// The client implements it and hands it to IAndroidBTProxy::connectGatt; results of later requests
// such as readCharacteristic then arrive here with their bytes and a status. No method carries a
// connection id, so a client with several connections needs one callback object for each to know
// where an event belongs.
class IBluetoothGattCallback : public android::IInterface {
public:
    // Sender and receiver must agree on these numbers: onConnectionStateChange is 1 and
    // onDescriptorWrite is 1 + 6 = 7, so a new event goes after it, at offset 7.
    enum : uint32_t {
        TRANSACTION_onConnectionStateChange = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_onServicesDiscovered = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_onCharacteristicRead = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        TRANSACTION_onCharacteristicWrite = android::IBinder::FIRST_CALL_TRANSACTION + 3,
        TRANSACTION_onCharacteristicChanged = android::IBinder::FIRST_CALL_TRANSACTION + 4,
        TRANSACTION_onDescriptorRead = android::IBinder::FIRST_CALL_TRANSACTION + 5,
        TRANSACTION_onDescriptorWrite = android::IBinder::FIRST_CALL_TRANSACTION + 6,
    };

    // "com.talvane.quillet.interfaces.IBluetoothGattCallback", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IBluetoothGattCallback> asInterface(
            const android::sp<android::IBinder>& binder);

    IBluetoothGattCallback() = default;
    ~IBluetoothGattCallback() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    // In Android's own callback of this name, status 0 is GATT_SUCCESS while newState 0 is
    // disconnected and 2 connected, so the two integers must not be swapped.
    virtual android::binder::Status onConnectionStateChange(int32_t status,
        int32_t newState) = 0;

    // Carries no service list; the client fetches that with IAndroidBTProxy::getServices.
    virtual android::binder::Status onServicesDiscovered(int32_t status) = 0;

    virtual android::binder::Status onCharacteristicRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) = 0;

    virtual android::binder::Status onCharacteristicWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) = 0;

    // Has no status because it reports a value pushed by the peer, not the end of a request.
    virtual android::binder::Status onCharacteristicChanged(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value) = 0;

    // The descriptor comes with its service and characteristic because the same descriptor UUID
    // can occur under many characteristics.
    virtual android::binder::Status onDescriptorRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) = 0;

    // Takes the same arguments as onDescriptorRead, so only the transaction code, 7 against 6,
    // tells a write result from a read.
    virtual android::binder::Status onDescriptorWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
