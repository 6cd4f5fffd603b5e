/*
 * Receives binder transactions about bulk data coming from an accessory and routes each known code
 * to the matching IKiroBulkDataClientCallback method. The switch picks the method, and
 * marshal::serveCall is given the parcels along with it.
 */
#include <talvane/talvanekiro/BnKiroBulkDataClientCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

android::status_t BnKiroBulkDataClientCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                           android::Parcel* reply, uint32_t flags) {
    using I = IKiroBulkDataClientCallback;
    auto call = [&]() -> android::status_t {
        switch (code) {
            case I::ONMANIFESTRECEIVED: return marshal::serveCall(this, &I::onManifestReceived, data, reply);
            case I::ONTRANSFERSTATECHANGED: return marshal::serveCall(this, &I::onTransferStateChanged, data, reply);
            case I::ONDATARECEIVED: return marshal::serveCall(this, &I::onDataReceived, data, reply);
            case I::ONDATAAVAILABLE: return marshal::serveCall(this, &I::onDataAvailable, data, reply);
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    // The bounds are the first and last cases of the switch, so a method added after
    // onDataAvailable has to move the second one too.
    return marshal::transact(this, code, I::ONMANIFESTRECEIVED, I::ONDATAAVAILABLE, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
