/*
 * Sends firmware update events to a remote IKiroDfuCallback, where BnKiroDfuCallback::onTransact
 * selects the matching method by the same transaction code. Arguments go out in signature order,
 * which is the order the receiving method declares them in.
 */
#include <talvane/talvanekiro/BpKiroDfuCallback.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

BpKiroDfuCallback::BpKiroDfuCallback(const android::sp<android::IBinder>& impl)
    : android::BpInterface<IKiroDfuCallback>(impl) {}

BpKiroDfuCallback::~BpKiroDfuCallback() = default;

Status BpKiroDfuCallback::onFirmwareInformationReceived(const Accessory& accessory,
                                                        const FirmwareInformation& info) {
    return marshal::oneWay(remote(), descriptor, ONFIRMWAREINFORMATIONRECEIVED, accessory, info);
}

Status BpKiroDfuCallback::onComponentUpdateSent(const Accessory& accessory, int32_t status, int32_t tag) {
    return marshal::oneWay(remote(), descriptor, ONCOMPONENTUPDATESENT, accessory, status, tag);
}

// The outcome is a bool here and in onFirmwareCommitConfirmed, whereas onComponentUpdateSent
// reports an int32_t status with a tag.
Status BpKiroDfuCallback::onComponentUpdateConfirmed(const Accessory& accessory, bool confirmed) {
    return marshal::oneWay(remote(), descriptor, ONCOMPONENTUPDATECONFIRMED, accessory, confirmed);
}

Status BpKiroDfuCallback::onFirmwareCommitConfirmed(const Accessory& accessory, bool confirmed) {
    return marshal::oneWay(remote(), descriptor, ONFIRMWARECOMMITCONFIRMED, accessory, confirmed);
}

}  // namespace talvanekiro
}  // namespace talvane
