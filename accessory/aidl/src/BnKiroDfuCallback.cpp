#include <talvane/talvanekiro/BnKiroDfuCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

android::status_t dispatch(BnKiroDfuCallback* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    switch (code) {
        case IKiroDfuCallback::ONFIRMWAREINFORMATIONRECEIVED: {
            Accessory accessory{};
            FirmwareInformation info{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &info), reply,
                                        [&] { return self->onFirmwareInformationReceived(accessory, info); });
        }
        case IKiroDfuCallback::ONCOMPONENTUPDATESENT: {
            Accessory accessory{};
            int32_t status{};
            int32_t tag{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &status, &tag), reply,
                                        [&] { return self->onComponentUpdateSent(accessory, status, tag); });
        }
        case IKiroDfuCallback::ONCOMPONENTUPDATECONFIRMED: {
            Accessory accessory{};
            bool confirmed{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &confirmed), reply,
                                        [&] { return self->onComponentUpdateConfirmed(accessory, confirmed); });
        }
        case IKiroDfuCallback::ONFIRMWARECOMMITCONFIRMED: {
            Accessory accessory{};
            bool confirmed{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &confirmed), reply,
                                        [&] { return self->onFirmwareCommitConfirmed(accessory, confirmed); });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnKiroDfuCallback::onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                                uint32_t flags) {
    android::status_t err;
    if (code >= IKiroDfuCallback::ONFIRMWAREINFORMATIONRECEIVED &&
        code <= IKiroDfuCallback::ONFIRMWARECOMMITCONFIRMED) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
