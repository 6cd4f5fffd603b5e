/*
 * Forwards a discovered accessory to a remote IAccessoryDiscoveryCallback as a single transaction
 * on the binder given at construction; the caller gets back only a Status, since there is no out
 * parameter.
 */
#include <talvane/talvanekiro/BpAccessoryDiscoveryCallback.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

BpAccessoryDiscoveryCallback::BpAccessoryDiscoveryCallback(const android::sp<android::IBinder>& impl)
    : android::BpInterface<IAccessoryDiscoveryCallback>(impl) {}

BpAccessoryDiscoveryCallback::~BpAccessoryDiscoveryCallback() = default;

Status BpAccessoryDiscoveryCallback::onAccessoryFound(const DiscoveredAccessory& accessory) {
    return marshal::oneWay(remote(), descriptor, ONACCESSORYFOUND, accessory);
}

}  // namespace talvanekiro
}  // namespace talvane
