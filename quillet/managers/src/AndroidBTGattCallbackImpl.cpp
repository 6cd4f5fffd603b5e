/*
 * Turns the binder calls of a GATT connection into calls on the client's IAndroidBTGattCallback.
 * Connection and discovery events pass straight through with their numbers. Characteristic and
 * descriptor events arrive as separate records plus a value, which are first copied into one stack
 * object whose records point at their owners. The client gets a reference into that object, valid
 * only until its method returns. With no client the event is logged and dropped, and the answer is
 * still ok.
 */
#include <com/talvane/quillet/internal/AndroidBTGattCallbackImpl.h>

#include <android/log.h>

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

using android::binder::Status;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using interfaces::ParcelByteArray;

namespace {

constexpr const char* kTag = "AndroidBTGattCallbackImpl";

// Local copies linked to each other, so the client can walk from the record it gets to its
// owners. The value is a new array: the copies share nothing mutable with the received records.
struct LinkedCharacteristic {
    // Built in place and not to be copied or moved: the default copy would keep a pointer to the
    // service inside the source object.
    LinkedCharacteristic(const BluetoothGattService& receivedService,
                         const BluetoothGattCharacteristic& receivedCharacteristic)
        : service(receivedService), characteristic(receivedCharacteristic) {
        // Replaces whatever back-reference was copied along with the received characteristic.
        characteristic.service = &service;
    }
    // Declared before the characteristic that points at it, so it is constructed first and
    // destroyed last.
    BluetoothGattService service;
    BluetoothGattCharacteristic characteristic;
};

// The base constructor runs first, so once the descriptor is linked the whole chain descriptor ->
// characteristic -> service leads through this one object.
struct LinkedDescriptor : LinkedCharacteristic {
    LinkedDescriptor(const BluetoothGattService& receivedService,
                     const BluetoothGattCharacteristic& receivedCharacteristic,
                     const BluetoothGattDescriptor& receivedDescriptor)
        : LinkedCharacteristic(receivedService, receivedCharacteristic),
          descriptor(receivedDescriptor) {
        descriptor.characteristic = &characteristic;
    }
    BluetoothGattDescriptor descriptor;
};

// True means the event is to be dropped. Callers use it as the guard that lets them dereference
// the callback afterwards.
bool clientMissing(const std::shared_ptr<managers::IAndroidBTGattCallback>& callback) {
    if (callback == nullptr) {
        __android_log_print(ANDROID_LOG_WARN, kTag, "invalidCallback");
        return true;
    }
    return false;
}

// The debug line, then, when there is a client, deliver(copy) with a linked local copy of the
// records that carries the value.
template <typename Deliver>
Status deliverCharacteristic(const char* text,
                             const std::shared_ptr<managers::IAndroidBTGattCallback>& client,
                             const BluetoothGattService& service,
                             const BluetoothGattCharacteristic& characteristic,
                             const ParcelByteArray& value, Deliver&& deliver) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s", text);
    if (!clientMissing(client)) {
        LinkedCharacteristic copy(service, characteristic);
        // Gives the copy its own array and leaves the received characteristic as it was. This has
        // to precede deliver, since the client reads the value from the record.
        copy.characteristic.value = std::make_shared<ParcelByteArray>(value.getBytes());
        deliver(copy.characteristic);
    }
    return Status::ok();
}

template <typename Deliver>
Status deliverDescriptor(const char* text,
                         const std::shared_ptr<managers::IAndroidBTGattCallback>& client,
                         const BluetoothGattService& service,
                         const BluetoothGattCharacteristic& characteristic,
                         const BluetoothGattDescriptor& descriptor, const ParcelByteArray& value,
                         Deliver&& deliver) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s", text);
    if (!clientMissing(client)) {
        LinkedDescriptor copy(service, characteristic, descriptor);
        // Only the descriptor gets the value of the event; the characteristic copy above it stays
        // as received.
        copy.descriptor.value = std::make_shared<ParcelByteArray>(value.getBytes());
        deliver(copy.descriptor);
    }
    return Status::ok();
}

} // namespace

// Holding the shared pointer keeps the client alive as long as this object needs it. A null
// callback is accepted here; each event then logs a warning.
AndroidBTGattCallbackImpl::AndroidBTGattCallbackImpl(
        std::shared_ptr<managers::IAndroidBTGattCallback> callback)
    : mCallback(std::move(callback)) {}

Status AndroidBTGattCallbackImpl::onConnectionStateChange(int32_t status, int32_t newState) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onConnectionStateChange");
    if (!clientMissing(mCallback)) {
        // Both numbers go on as received; nothing here interprets them or keeps connection state.
        mCallback->onConnectionStateChange(status, newState);
    }
    return Status::ok();
}

Status AndroidBTGattCallbackImpl::onServicesDiscovered(int32_t status) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "onServicesDiscovered");
    if (!clientMissing(mCallback)) {
        mCallback->onServicesDiscovered(status);
    }
    return Status::ok();
}

Status AndroidBTGattCallbackImpl::onCharacteristicRead(
        const BluetoothGattService& service, const BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) {
    // The lambda may capture by reference because deliverCharacteristic calls it before returning
    // and does not store it. It uses mCallback without a test, since it runs only after
    // clientMissing has answered false.
    return deliverCharacteristic(
            "onCharacteristicRead", mCallback, service, characteristic, value,
            [&](const BluetoothGattCharacteristic& copy) {
                mCallback->onCharacteristicRead(copy, status);
            });
}

Status AndroidBTGattCallbackImpl::onCharacteristicWrite(
        const BluetoothGattService& service, const BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value, int32_t status) {
    return deliverCharacteristic(
            "onCharacteristicWrite", mCallback, service, characteristic, value,
            [&](const BluetoothGattCharacteristic& copy) {
                mCallback->onCharacteristicWrite(copy, status);
            });
}

Status AndroidBTGattCallbackImpl::onCharacteristicChanged(
        const BluetoothGattService& service, const BluetoothGattCharacteristic& characteristic,
        const ParcelByteArray& value) {
    // A change event carries no status, so the client gets the record alone.
    return deliverCharacteristic(
            "onCharacteristicChanged", mCallback, service, characteristic, value,
            [&](const BluetoothGattCharacteristic& copy) {
                mCallback->onCharacteristicChanged(copy);
            });
}

Status AndroidBTGattCallbackImpl::onDescriptorRead(
        const BluetoothGattService& service, const BluetoothGattCharacteristic& characteristic,
        const BluetoothGattDescriptor& descriptor, const ParcelByteArray& value, int32_t status) {
    // The client method takes just a descriptor, yet all three records are passed in: the copy
    // needs them so that the client can reach the characteristic and service through the
    // back-references.
    return deliverDescriptor(
            "onDescriptorRead", mCallback, service, characteristic, descriptor, value,
            [&](const BluetoothGattDescriptor& copy) {
                mCallback->onDescriptorRead(copy, status);
            });
}

Status AndroidBTGattCallbackImpl::onDescriptorWrite(
        const BluetoothGattService& service, const BluetoothGattCharacteristic& characteristic,
        const BluetoothGattDescriptor& descriptor, const ParcelByteArray& value, int32_t status) {
    return deliverDescriptor(
            "onDescriptorWrite", mCallback, service, characteristic, descriptor, value,
            [&](const BluetoothGattDescriptor& copy) {
                mCallback->onDescriptorWrite(copy, status);
            });
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
