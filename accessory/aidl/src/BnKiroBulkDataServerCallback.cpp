#include <talvane/talvanekiro/BnKiroBulkDataServerCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

namespace {

android::status_t dispatch(BnKiroBulkDataServerCallback* self, uint32_t code, const android::Parcel& in,
                           android::Parcel* reply) {
    switch (code) {
        case IKiroBulkDataServerCallback::ONTRANSFERREQUESTED: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t requestValue{};
            bool requestFlag{};
            return marshal::serveOneWay(
                    marshal::readAll(in, &accessory, &manifest, &requestValue, &requestFlag), reply,
                    [&] { return self->onTransferRequested(accessory, manifest, requestValue, requestFlag); });
        }
        case IKiroBulkDataServerCallback::ONBLOCKSENT: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t number{};
            int32_t status{};
            return marshal::serveOneWay(marshal::readAll(in, &accessory, &manifest, &number, &status), reply,
                                        [&] { return self->onBlockSent(accessory, manifest, number, status); });
        }
        case IKiroBulkDataServerCallback::ONTRANSFERCOMPLETED: {
            Accessory accessory{};
            BulkDataManifest manifest{};
            int32_t status{};
            std::vector<uint8_t> checksum{};
            return marshal::serveOneWay(
                    marshal::readAll(in, &accessory, &manifest, &status, &checksum), reply,
                    [&] { return self->onTransferCompleted(accessory, manifest, status, checksum); });
        }
        case IKiroBulkDataServerCallback::ONMANIFESTREQUESTED: {
            Accessory accessory{};
            int32_t manifestValue{};
            std::vector<uint8_t> manifestOptions{};
            return marshal::serveOneWay(
                    marshal::readAll(in, &accessory, &manifestValue, &manifestOptions), reply,
                    [&] { return self->onManifestRequested(accessory, manifestValue, manifestOptions); });
        }
        default: return android::UNKNOWN_TRANSACTION;
    }
}

}  // namespace

android::status_t BnKiroBulkDataServerCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    android::status_t err;
    if (code >= IKiroBulkDataServerCallback::ONTRANSFERREQUESTED &&
        code <= IKiroBulkDataServerCallback::ONMANIFESTREQUESTED) {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        err = dispatch(this, code, data, reply);
    } else {
        err = android::BBinder::onTransact(code, data, reply, flags);
    }
    return marshal::answerNull(err, reply);
}

}  // namespace talvanekiro
}  // namespace talvane
