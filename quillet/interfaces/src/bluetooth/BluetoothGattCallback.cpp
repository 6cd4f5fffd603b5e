// Proxy and stub of the GATT event callback.
#include <com/talvane/quillet/interfaces/BnBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/BpBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/IBluetoothGattCallback.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// The proxy methods send this name with each call, so it must be the same text in both processes;
// a transaction code alone does not tell one interface from another.
QUILLET_IMPLEMENT_INTERFACE(IBluetoothGattCallback, BpBluetoothGattCallback,
                            "com.talvane.quillet.interfaces.IBluetoothGattCallback")

android::binder::Status BpBluetoothGattCallback::onConnectionStateChange(int32_t status,
        int32_t newState) {
    // Both arguments are int32_t, so swapping them would still compile; status has to come first,
    // as in the interface method.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onConnectionStateChange, status, newState);
}

android::binder::Status BpBluetoothGattCallback::onServicesDiscovered(int32_t status) {
    // Only the status is sent. The service list has to be fetched separately, through
    // IAndroidBTProxy::getServices.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onServicesDiscovered, status);
}

android::binder::Status BpBluetoothGattCallback::onCharacteristicRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) {
    // The bytes go in their own ParcelByteArray because BluetoothGattCharacteristic::writeToParcel
    // skips its value field; a receiver that looked only at the characteristic would not see them.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onCharacteristicRead, service, characteristic,
            value, status);
}

android::binder::Status BpBluetoothGattCallback::onCharacteristicWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) {
    // Takes the same argument types as onCharacteristicRead, so the transaction code is what tells
    // the two events apart.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onCharacteristicWrite, service, characteristic,
            value, status);
}

android::binder::Status BpBluetoothGattCallback::onCharacteristicChanged(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value) {
    // This event has no status, so value ends the argument list; the stub's handler is made from
    // this shorter signature.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onCharacteristicChanged, service, characteristic,
            value);
}

android::binder::Status BpBluetoothGattCallback::onDescriptorRead(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) {
    // The characteristic goes along with the descriptor because
    // BluetoothGattDescriptor::writeToParcel does not write which characteristic owns it.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onDescriptorRead, service, characteristic,
            descriptor, value, status);
}

android::binder::Status BpBluetoothGattCallback::onDescriptorWrite(
        const android::bluetooth::BluetoothGattService& service,
        const android::bluetooth::BluetoothGattCharacteristic& characteristic,
        const android::bluetooth::BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
        int32_t status) {
    // Same argument list as onDescriptorRead, with value again sent separately, as the parcelled
    // descriptor does not contain it.
    return callRemoteNoResult(
            remote(), IBluetoothGattCallback::descriptor,
            IBluetoothGattCallback::TRANSACTION_onDescriptorWrite, service, characteristic,
            descriptor, value, status);
}

android::status_t BnBluetoothGattCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                      android::Parcel* reply, uint32_t flags) {
    // Built on first use and then shared by all objects of this class, so a handler has to work on
    // the object it is given. Each code must be paired with its own method: onCharacteristicRead
    // and onCharacteristicWrite have equal signatures, so a mix-up would compile and deliver the
    // wrong event.
    static const Route<BnBluetoothGattCallback> kRoutes[] = {
            {IBluetoothGattCallback::TRANSACTION_onConnectionStateChange,
             served<&IBluetoothGattCallback::onConnectionStateChange>},
            {IBluetoothGattCallback::TRANSACTION_onServicesDiscovered,
             served<&IBluetoothGattCallback::onServicesDiscovered>},
            {IBluetoothGattCallback::TRANSACTION_onCharacteristicRead,
             served<&IBluetoothGattCallback::onCharacteristicRead>},
            {IBluetoothGattCallback::TRANSACTION_onCharacteristicWrite,
             served<&IBluetoothGattCallback::onCharacteristicWrite>},
            {IBluetoothGattCallback::TRANSACTION_onCharacteristicChanged,
             served<&IBluetoothGattCallback::onCharacteristicChanged>},
            {IBluetoothGattCallback::TRANSACTION_onDescriptorRead,
             served<&IBluetoothGattCallback::onDescriptorRead>},
            {IBluetoothGattCallback::TRANSACTION_onDescriptorWrite,
             served<&IBluetoothGattCallback::onDescriptorWrite>},
    };
    // The lambda is the way on to BBinder::onTransact. It must not outlive this call, because it
    // captures the parameters by reference.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
