/*
 * Delivers connection, data and message events to a remote IKiroCallback. The methods differ only
 * in transaction code and arguments, and hand both to marshal::oneWay with the shared remote
 * binder; the Status that comes back is the only result.
 */
#include <talvane/talvanekiro/BpKiroCallback.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

BpKiroCallback::BpKiroCallback(const android::sp<android::IBinder>& impl)
    : android::BpInterface<IKiroCallback>(impl) {}

BpKiroCallback::~BpKiroCallback() = default;

// The only event here without an Accessory, so the receiver cannot tie it to a particular device.
Status BpKiroCallback::onServiceConnectionChanged(int32_t state) {
    return marshal::oneWay(remote(), descriptor, ONSERVICECONNECTIONCHANGED, state);
}

Status BpKiroCallback::onAccessoryStateChanged(const Accessory& accessory, int32_t state, int32_t status) {
    return marshal::oneWay(remote(), descriptor, ONACCESSORYSTATECHANGED, accessory, state, status);
}

// status goes before tag, as in onMessageSent. Both are int32_t, so the compiler would not notice
// if they were exchanged.
Status BpKiroCallback::onDataSent(const Accessory& accessory, int32_t status, int32_t tag) {
    return marshal::oneWay(remote(), descriptor, ONDATASENT, accessory, status, tag);
}

Status BpKiroCallback::onDataReceived(const Accessory& accessory, int32_t blockValue,
                                      const std::vector<uint8_t>& data) {
    return marshal::oneWay(remote(), descriptor, ONDATARECEIVED, accessory, blockValue, data);
}

Status BpKiroCallback::onMessageSent(const Accessory& accessory, int32_t status, int32_t tag) {
    return marshal::oneWay(remote(), descriptor, ONMESSAGESENT, accessory, status, tag);
}

Status BpKiroCallback::onMessageReceived(const Accessory& accessory, int32_t messageType,
                                         const std::vector<uint8_t>& payload) {
    return marshal::oneWay(remote(), descriptor, ONMESSAGERECEIVED, accessory, messageType, payload);
}

}  // namespace talvanekiro
}  // namespace talvane
