/*
 * Receives binder transactions for discovery results and routes the one known code to
 * onAccessoryFound, using the helpers in Marshal.h.
 */
#include <talvane/talvanekiro/BnAccessoryDiscoveryCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

android::status_t BnAccessoryDiscoveryCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    using I = IAccessoryDiscoveryCallback;
    auto call = [&]() -> android::status_t {
        switch (code) {
            case I::ONACCESSORYFOUND: return marshal::serveCall(this, &I::onAccessoryFound, data, reply);
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    // The interface has a single code here, so it serves as both first and last bound; a further
    // method needs a case and a new last bound.
    return marshal::transact(this, code, I::ONACCESSORYFOUND, I::ONACCESSORYFOUND, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
