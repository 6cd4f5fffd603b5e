// What a client implements to hear the events of one GATT connection.
#pragma once

#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

// Called on binder pool threads, never with a manager lock held, so an implementation may call
// the manager again. The records passed in live only for the call: their back-references
// (characteristic -> service, descriptor -> characteristic) point at temporaries, so a client
// that keeps the data copies what it needs.
class IAndroidBTGattCallback {
public:
    virtual ~IAndroidBTGattCallback() = default;
    virtual void onConnectionStateChange(int status, int newState) = 0;
    virtual void onServicesDiscovered(int status) = 0;
    virtual void onCharacteristicRead(
            const android::bluetooth::BluetoothGattCharacteristic& characteristic, int status) = 0;
    virtual void onCharacteristicWrite(
            const android::bluetooth::BluetoothGattCharacteristic& characteristic, int status) = 0;
    virtual void onCharacteristicChanged(
            const android::bluetooth::BluetoothGattCharacteristic& characteristic) = 0;
    virtual void onDescriptorRead(const android::bluetooth::BluetoothGattDescriptor& descriptor,
                                  int status) = 0;
    virtual void onDescriptorWrite(const android::bluetooth::BluetoothGattDescriptor& descriptor,
                                   int status) = 0;
};

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
