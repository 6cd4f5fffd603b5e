/*
 * Turns incoming firmware callback transactions into calls on an IKiroDfuCallback implementation.
 * onTransact matches the code to an interface method and hands marshal::serveCall that method with
 * the request and reply parcels. BpKiroDfuCallback sends with codes from the same interface class,
 * so both ends share one numbering.
 */
#include <talvane/talvanekiro/BnKiroDfuCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

android::status_t BnKiroDfuCallback::onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                                uint32_t flags) {
    using I = IKiroDfuCallback;
    auto call = [&]() -> android::status_t {
        switch (code) {
            case I::ONFIRMWAREINFORMATIONRECEIVED:
                return marshal::serveCall(this, &I::onFirmwareInformationReceived, data, reply);
            case I::ONCOMPONENTUPDATESENT: return marshal::serveCall(this, &I::onComponentUpdateSent, data, reply);
            case I::ONCOMPONENTUPDATECONFIRMED:
                return marshal::serveCall(this, &I::onComponentUpdateConfirmed, data, reply);
            case I::ONFIRMWARECOMMITCONFIRMED:
                return marshal::serveCall(this, &I::onFirmwareCommitConfirmed, data, reply);
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    // The first and last codes of the switch are passed too, so a callback added after the last
    // one needs both a new case and a new last code here.
    return marshal::transact(this, code, I::ONFIRMWAREINFORMATIONRECEIVED, I::ONFIRMWARECOMMITCONFIRMED, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
