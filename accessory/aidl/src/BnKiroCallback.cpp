#include <talvane/talvanekiro/BnKiroCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

android::status_t dispatch(BnKiroCallback* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    switch (code) {
        case IKiroCallback::ONSERVICECONNECTIONCHANGED: {
            int32_t state{};
            return marshal::serveOneWay(marshal::readAll(in, &state), reply,
                                        [&] { return self->onServiceConnectionChanged(state); });
        }
        case IKiroCallback::ONACCESSORYSTATECHANGED: {
            Accessory accessory{};
            int32_t state{};
            int32_t status{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &state, &status), reply,
                                        [&] { return self->onAccessoryStateChanged(accessory, state, status); });
        }
        case IKiroCallback::ONDATASENT: {
            Accessory accessory{};
            int32_t status{};
            int32_t tag{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &status, &tag), reply,
                                        [&] { return self->onDataSent(accessory, status, tag); });
        }
        case IKiroCallback::ONDATARECEIVED: {
            Accessory accessory{};
            int32_t blockValue{};
            std::vector<uint8_t> data{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &blockValue, &data), reply,
                                        [&] { return self->onDataReceived(accessory, blockValue, data); });
        }
        case IKiroCallback::ONMESSAGESENT: {
            Accessory accessory{};
            int32_t status{};
            int32_t tag{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &status, &tag), reply,
                                        [&] { return self->onMessageSent(accessory, status, tag); });
        }
        case IKiroCallback::ONMESSAGERECEIVED: {
            Accessory accessory{};
            int32_t messageType{};
            std::vector<uint8_t> payload{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &messageType, &payload), reply,
                                        [&] { return self->onMessageReceived(accessory, messageType, payload); });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnKiroCallback::onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                             uint32_t flags) {
    android::status_t err;
    if (code >= IKiroCallback::ONSERVICECONNECTIONCHANGED && code <= IKiroCallback::ONMESSAGERECEIVED) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
