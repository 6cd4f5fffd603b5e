#include <talvane/talvanekiro/BnKiroBulkDataClientCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

android::status_t dispatch(BnKiroBulkDataClientCallback* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    switch (code) {
        case IKiroBulkDataClientCallback::ONMANIFESTRECEIVED: {
            Accessory accessory{};
            std::vector<BulkDataManifest> manifests{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &manifests), reply,
                                        [&] { return self->onManifestReceived(accessory, manifests); });
        }
        case IKiroBulkDataClientCallback::ONTRANSFERSTATECHANGED: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t state{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &manifest, &state), reply,
                                        [&] { return self->onTransferStateChanged(accessory, manifest, state); });
        }
        case IKiroBulkDataClientCallback::ONDATARECEIVED: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t firstNumber{};
            int32_t secondNumber{};
            std::vector<uint8_t> data{};
            std::vector<uint8_t> metadata{};
            return marshal::serveOneWay(
                    marshal::readAll(in, &accessory, &manifest, &firstNumber, &secondNumber, &data, &metadata),
                    reply, [&] {
                        return self->onDataReceived(accessory, manifest, firstNumber, secondNumber, data,
                                                    metadata);
                    });
        }
        case IKiroBulkDataClientCallback::ONDATAAVAILABLE: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &manifest), reply,
                                        [&] { return self->onDataAvailable(accessory, manifest); });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnKiroBulkDataClientCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    android::status_t err;
    if (code >= IKiroBulkDataClientCallback::ONMANIFESTRECEIVED &&
        code <= IKiroBulkDataClientCallback::ONDATAAVAILABLE) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
