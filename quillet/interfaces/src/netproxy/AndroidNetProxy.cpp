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

// Both ends must use the same descriptor text, since Binder uses it to tell that a call is meant
// for this interface.
QUILLET_IMPLEMENT_INTERFACE(IAndroidNetProxy, BpAndroidNetProxy,
                            "com.talvane.quillet.interfaces.IAndroidNetProxy")

android::binder::Status BpAndroidNetProxy::registerCallback(
        const android::sp<IIPMonitorCallback>& callback, int32_t* error) {
    // The output pointer goes ahead of the arguments to send; callback is the only input here.
    return callRemote(
            remote(), IAndroidNetProxy::descriptor, IAndroidNetProxy::TRANSACTION_registerCallback,
            "registerCallback", error, callback);
}

android::binder::Status BpAndroidNetProxy::deregisterCallback(int32_t* error) {
    // No callback is passed along, so the call itself does not tell the server which registration
    // is meant.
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

// Receiving side of the calls above: finds the method for a transaction code and lets it fill the
// reply.
android::status_t BnAndroidNetProxy::onTransact(uint32_t code, const android::Parcel& data,
                                                android::Parcel* reply, uint32_t flags) {
    // Built once, on the first call, and shared by later ones. A new method needs a row here and a
    // proxy method that sends the same code. The rows name the interface's methods, so the call
    // lands in the class that implements them.
    static const Route<BnAndroidNetProxy> kRoutes[] = {
            {IAndroidNetProxy::TRANSACTION_registerCallback,
             served<&IAndroidNetProxy::registerCallback>},
            {IAndroidNetProxy::TRANSACTION_deregisterCallback,
             served<&IAndroidNetProxy::deregisterCallback>},
            {IAndroidNetProxy::TRANSACTION_getIPAddress, served<&IAndroidNetProxy::getIPAddress>},
            {IAndroidNetProxy::TRANSACTION_getNetworkState,
             served<&IAndroidNetProxy::getNetworkState>},
    };
    // Hands a request to BBinder, which answers the standard Binder codes such as the query for
    // the descriptor. The lambda captures by reference, so it must not outlive this call.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
