// Proxy and stub of the directive and event proxy service interface.
#include <com/talvane/quillet/interfaces/BnSimProxy.h>
#include <com/talvane/quillet/interfaces/BpSimProxy.h>
#include <com/talvane/quillet/interfaces/ISimProxy.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

const android::String16 ISimProxy::descriptor("com.talvane.quillet.interfaces.ISimProxy");

android::sp<ISimProxy> ISimProxy::asInterface(const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<ISimProxy, BpSimProxy>(binder);
}

const android::String16& ISimProxy::getInterfaceDescriptor() const {
    return descriptor;
}

BpSimProxy::BpSimProxy(const android::sp<android::IBinder>& remote)
    : android::BpInterface<ISimProxy>(remote) {}

android::binder::Status BpSimProxy::sendEvent(const SimProxyEvent& event,
        const android::sp<ISimProxyEventStatusCallback>& callback, bool* ok) {
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_sendEvent, "sendEvent", ok,
            event, callback);
}

android::binder::Status BpSimProxy::publishDeviceCapabilities(const SimProxyEvent& event,
        const android::sp<ISimProxyPublishStatusCallback>& callback, bool* ok) {
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_publishDeviceCapabilities,
            "publishDeviceCapabilities", ok, event, callback);
}

android::binder::Status BpSimProxy::registerForDirectives(
        const android::String16& directiveNamespace, const android::String16& directiveName,
        const android::sp<ISimProxyDirectiveCallback>& callback, bool* ok) {
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_registerForDirectives,
            "registerForDirectives", ok, directiveNamespace, directiveName, callback);
}

android::status_t BnSimProxy::onTransact(uint32_t code, const android::Parcel& data,
                                        android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case ISimProxy::TRANSACTION_sendEvent: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        SimProxyEvent event;
        android::sp<ISimProxyEventStatusCallback> callback;
        bool ok = false;
        if ((err = readRecord(data, &event)) != android::OK) break;
        if ((err = readCallback(data, &callback, true)) != android::OK) break;
        android::binder::Status returned = sendEvent(event, callback, &ok);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(ok);
        });
        break;
    }
    case ISimProxy::TRANSACTION_publishDeviceCapabilities: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        SimProxyEvent event;
        android::sp<ISimProxyPublishStatusCallback> callback;
        bool ok = false;
        if ((err = readRecord(data, &event)) != android::OK) break;
        if ((err = readCallback(data, &callback, true)) != android::OK) break;
        android::binder::Status returned = publishDeviceCapabilities(event, callback, &ok);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(ok);
        });
        break;
    }
    case ISimProxy::TRANSACTION_registerForDirectives:
        err = serveCall(this, data, reply, &ISimProxy::registerForDirectives);
        break;
    default:
        err = android::BBinder::onTransact(code, data, reply, flags);
        break;
    }
    return finishTransaction(err, reply);
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
