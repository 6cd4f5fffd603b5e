/*
 * Receives binder transactions for connection, accessory state, data and message events and routes
 * each known code to the matching IKiroCallback method.
 */
#include <talvane/talvanekiro/BnKiroCallback.h>

#include <binder/Binder.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

android::status_t BnKiroCallback::onTransact(uint32_t code, const android::Parcel& data, android::Parcel* reply,
                                             uint32_t flags) {
    using I = IKiroCallback;
    // The cases put sent before received, while zelAK_clientCallbacksAidl lists received first, so
    // an entry's position in that table does not give its place here.
    auto call = [&]() -> android::status_t {
        switch (code) {
            case I::ONSERVICECONNECTIONCHANGED:
                return marshal::serveCall(this, &I::onServiceConnectionChanged, data, reply);
            case I::ONACCESSORYSTATECHANGED: return marshal::serveCall(this, &I::onAccessoryStateChanged, data, reply);
            case I::ONDATASENT: return marshal::serveCall(this, &I::onDataSent, data, reply);
            case I::ONDATARECEIVED: return marshal::serveCall(this, &I::onDataReceived, data, reply);
            case I::ONMESSAGESENT: return marshal::serveCall(this, &I::onMessageSent, data, reply);
            case I::ONMESSAGERECEIVED: return marshal::serveCall(this, &I::onMessageReceived, data, reply);
            default: return android::UNKNOWN_TRANSACTION;
        }
    };
    // The fallback names BBinder explicitly; an unqualified onTransact would dispatch back to this
    // override and recurse.
    return marshal::transact(this, code, I::ONSERVICECONNECTIONCHANGED, I::ONMESSAGERECEIVED, data, reply, call,
                             [&] { return BBinder::onTransact(code, data, reply, flags); });
}

}  // namespace talvanekiro
}  // namespace talvane
