/*
 * Receives binder transactions about bulk data sent to an accessory and routes each known code to
 * the matching IKiroBulkDataServerCallback method. Both lambdas handed to marshal::transact work
 * on the parcels of the current transaction.
 */
#include <talvane/talvanekiro/BnKiroBulkDataServerCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

android::status_t BnKiroBulkDataServerCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    using I = IKiroBulkDataServerCallback;
    // Captures by reference, so it may run only while this onTransact call is still active; data
    // and reply belong to that call.
    auto call = [&]() -> android::status_t {
        switch (code) {
            case I::ONTRANSFERREQUESTED: return marshal::serveCall(this, &I::onTransferRequested, data, reply);
            case I::ONBLOCKSENT: return marshal::serveCall(this, &I::onBlockSent, data, reply);
            case I::ONTRANSFERCOMPLETED: return marshal::serveCall(this, &I::onTransferCompleted, data, reply);
            case I::ONMANIFESTREQUESTED: return marshal::serveCall(this, &I::onManifestRequested, data, reply);
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    return marshal::transact(this, code, I::ONTRANSFERREQUESTED, I::ONMANIFESTREQUESTED, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
