// Proxies and stubs of the result and directive callbacks.
#include <com/talvane/quillet/interfaces/BnSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/ISimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/BnSimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/ISimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/BnSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/ISimProxyDirectiveCallback.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// The three callback interfaces in this file each have a descriptor of their own, which matters
// because two of them have a method called onResult.
QUILLET_IMPLEMENT_INTERFACE(ISimProxyEventStatusCallback, BpSimProxyEventStatusCallback,
                            "com.talvane.quillet.interfaces.ISimProxyEventStatusCallback")

android::binder::Status BpSimProxyEventStatusCallback::onResult(
        const SimProxyEventResult& result) {
    // The result travels as two int32 values, the code and the retryable flag: code 2 with
    // retryable true is sent as 2, 1.
    return callRemoteNoResult(
            remote(), ISimProxyEventStatusCallback::descriptor,
            ISimProxyEventStatusCallback::TRANSACTION_onResult, result);
}

// Serves the one method of the interface. Codes outside the table are left to the BBinder handler
// passed in as the fallback.
android::status_t BnSimProxyEventStatusCallback::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    static const Route<BnSimProxyEventStatusCallback> kRoutes[] = {
            {ISimProxyEventStatusCallback::TRANSACTION_onResult,
             served<&ISimProxyEventStatusCallback::onResult>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // BBinder's handler knows the codes that binders share, such as the interface query, and
        // reports an unknown transaction for the rest.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

// SimProxyPublishResult has the same wire layout as SimProxyEventResult, so a parcel of one would
// parse as the other without an error. The descriptor is what keeps the two callbacks apart.
QUILLET_IMPLEMENT_INTERFACE(ISimProxyPublishStatusCallback, BpSimProxyPublishStatusCallback,
                            "com.talvane.quillet.interfaces.ISimProxyPublishStatusCallback")

android::binder::Status BpSimProxyPublishStatusCallback::onResult(
        const SimProxyPublishResult& result) {
    // The descriptor and the code must both come from ISimProxyPublishStatusCallback; taking
    // either from the event callback would still compile.
    return callRemoteNoResult(
            remote(), ISimProxyPublishStatusCallback::descriptor,
            ISimProxyPublishStatusCallback::TRANSACTION_onResult, result);
}

android::status_t BnSimProxyPublishStatusCallback::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    // The table is a function-local static, so it is built once and shared by every instance of
    // the stub; it must hold nothing that belongs to one object.
    static const Route<BnSimProxyPublishStatusCallback> kRoutes[] = {
            {ISimProxyPublishStatusCallback::TRANSACTION_onResult,
             served<&ISimProxyPublishStatusCallback::onResult>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

QUILLET_IMPLEMENT_INTERFACE(ISimProxyDirectiveCallback, BpSimProxyDirectiveCallback,
                            "com.talvane.quillet.interfaces.ISimProxyDirectiveCallback")

android::binder::Status BpSimProxyDirectiveCallback::onDirective(
        const SimProxyDirective& directive) {
    // The directive goes out through SimProxyDirective::writeToParcel as seven strings, and the
    // service gets back a Status but no value.
    return callRemoteNoResult(
            remote(), ISimProxyDirectiveCallback::descriptor,
            ISimProxyDirectiveCallback::TRANSACTION_onDirective, directive);
}

android::status_t BnSimProxyDirectiveCallback::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    // The method takes a SimProxyDirective, so the reading side depends on readFromParcel
    // consuming exactly the seven strings that the proxy wrote.
    static const Route<BnSimProxyDirectiveCallback> kRoutes[] = {
            {ISimProxyDirectiveCallback::TRANSACTION_onDirective,
             served<&ISimProxyDirectiveCallback::onDirective>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
