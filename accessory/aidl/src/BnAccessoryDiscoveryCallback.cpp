#include <talvane/talvanekiro/BnAccessoryDiscoveryCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

android::status_t dispatch(BnAccessoryDiscoveryCallback* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    switch (code) {
        case IAccessoryDiscoveryCallback::ONACCESSORYFOUND: {
            DiscoveredAccessory accessory{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory), reply,
                                        [&] { return self->onAccessoryFound(accessory); });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnAccessoryDiscoveryCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    android::status_t err;
    if (code >= IAccessoryDiscoveryCallback::ONACCESSORYFOUND &&
        code <= IAccessoryDiscoveryCallback::ONACCESSORYFOUND) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
