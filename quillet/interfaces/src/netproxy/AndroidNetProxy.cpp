// Proxy and stub of the network proxy service interface.
#include <com/talvane/quillet/interfaces/BnAndroidNetProxy.h>
#include <com/talvane/quillet/interfaces/BpAndroidNetProxy.h>
#include <com/talvane/quillet/interfaces/IAndroidNetProxy.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

const android::String16 IAndroidNetProxy::descriptor(
        "com.talvane.quillet.interfaces.IAndroidNetProxy");

android::sp<IAndroidNetProxy> IAndroidNetProxy::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IAndroidNetProxy, BpAndroidNetProxy>(binder);
}

const android::String16& IAndroidNetProxy::getInterfaceDescriptor() const {
    return descriptor;
}

BpAndroidNetProxy::BpAndroidNetProxy(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IAndroidNetProxy>(remote) {}

android::binder::Status BpAndroidNetProxy::registerCallback(
        const android::sp<IIPMonitorCallback>& callback, int32_t* error) {
    return callRemote(
            remote(), IAndroidNetProxy::descriptor, IAndroidNetProxy::TRANSACTION_registerCallback,
            "registerCallback", error, callback);
}

android::binder::Status BpAndroidNetProxy::deregisterCallback(int32_t* error) {
    return callRemote(
            remote(), IAndroidNetProxy::descriptor,
            IAndroidNetProxy::TRANSACTION_deregisterCallback, "deregisterCallback", error);
}

android::binder::Status BpAndroidNetProxy::getIPAddress(android::String16* address) {
    return callRemote(
            remote(), IAndroidNetProxy::descriptor, IAndroidNetProxy::TRANSACTION_getIPAddress,
            "getIPAddress", address);
}

android::binder::Status BpAndroidNetProxy::getNetworkState(android::String16* state) {
    return callRemote(
            remote(), IAndroidNetProxy::descriptor, IAndroidNetProxy::TRANSACTION_getNetworkState,
            "getNetworkState", state);
}

android::status_t BnAndroidNetProxy::onTransact(uint32_t code, const android::Parcel& data,
                                               android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IAndroidNetProxy::TRANSACTION_registerCallback:
        err = serveCall(this, data, reply, &IAndroidNetProxy::registerCallback);
        break;
    case IAndroidNetProxy::TRANSACTION_deregisterCallback:
        err = serveCall(this, data, reply, &IAndroidNetProxy::deregisterCallback);
        break;
    case IAndroidNetProxy::TRANSACTION_getIPAddress:
        err = serveCall(this, data, reply, &IAndroidNetProxy::getIPAddress);
        break;
    case IAndroidNetProxy::TRANSACTION_getNetworkState:
        err = serveCall(this, data, reply, &IAndroidNetProxy::getNetworkState);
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
