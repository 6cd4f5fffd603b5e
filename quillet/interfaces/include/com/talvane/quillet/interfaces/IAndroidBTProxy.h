// The Bluetooth proxy service: BLE scans and GATT client connections of native code.
#pragma once

#include <cstdint>
#include <vector>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/le/ScanFilter.h>
#include <android/bluetooth/le/ScanSettings.h>
#include <com/talvane/quillet/interfaces/IAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/IBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/internal/AndroidBTProxyGetServicesMetadata.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class IAndroidBTProxy : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_startBLEScan = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_stopBLEScan = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_connectGatt = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        TRANSACTION_discoverServices = android::IBinder::FIRST_CALL_TRANSACTION + 3,
        TRANSACTION_getServices = android::IBinder::FIRST_CALL_TRANSACTION + 4,
        TRANSACTION_readCharacteristic = android::IBinder::FIRST_CALL_TRANSACTION + 5,
        TRANSACTION_writeCharacteristic = android::IBinder::FIRST_CALL_TRANSACTION + 6,
        TRANSACTION_readDescriptor = android::IBinder::FIRST_CALL_TRANSACTION + 7,
        TRANSACTION_writeDescriptor = android::IBinder::FIRST_CALL_TRANSACTION + 8,
        TRANSACTION_setCharacteristicNotification = android::IBinder::FIRST_CALL_TRANSACTION + 9,
        TRANSACTION_disconnect = android::IBinder::FIRST_CALL_TRANSACTION + 10,
        TRANSACTION_close = android::IBinder::FIRST_CALL_TRANSACTION + 11,
    };

    // "com.talvane.quillet.interfaces.IAndroidBTProxy", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IAndroidBTProxy> asInterface(const android::sp<android::IBinder>& binder);

    IAndroidBTProxy() = default;
    ~IAndroidBTProxy() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    // Filters and settings are write-only records, so the stub cannot read this request (it ends
    // with INVALID_OPERATION); a serving class that must accept it reads
    // TRANSACTION_startBLEScan itself in its own onTransact.
    virtual android::binder::Status startBLEScan(
        const std::vector<android::bluetooth::le::ScanFilter>& filters,
        const android::bluetooth::le::ScanSettings& settings,
        const android::sp<IAndroidBLEScanCallback>& callback, int32_t scanId, bool* ok) = 0;

    virtual android::binder::Status stopBLEScan(int32_t scanId, bool* ok) = 0;

    // connId -1 means that no connection was made.
    virtual android::binder::Status connectGatt(const android::bluetooth::BluetoothDevice& device,
        bool autoConnect, const android::sp<IBluetoothGattCallback>& callback, int32_t transport,
        int32_t* connId) = 0;

    virtual android::binder::Status discoverServices(int32_t connId, bool* ok) = 0;

    // In-out: the current list and metadata go to the service and are replaced by what comes back
    // (the list resized to the count in the reply).
    virtual android::binder::Status getServices(int32_t connId,
        std::vector<android::bluetooth::BluetoothGattService>* services,
        internal::AndroidBTProxyGetServicesMetadata* metadata, bool* ok) = 0;

    virtual android::binder::Status readCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool* ok) = 0;

    virtual android::binder::Status writeCharacteristic(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const std::vector<uint8_t>& value, bool* ok) = 0;

    virtual android::binder::Status readDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, bool* ok) = 0;

    virtual android::binder::Status writeDescriptor(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor,
        const std::vector<uint8_t>& value, bool* ok) = 0;

    virtual android::binder::Status setCharacteristicNotification(int32_t connId,
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic, bool enable,
        bool* ok) = 0;

    virtual android::binder::Status disconnect(int32_t connId, bool* ok) = 0;

    virtual android::binder::Status close(int32_t connId, bool* ok) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
