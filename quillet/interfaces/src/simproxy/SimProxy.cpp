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

// All three calls below send this descriptor, so client and service must be built with the same
// string.
QUILLET_IMPLEMENT_INTERFACE(ISimProxy, BpSimProxy, "com.talvane.quillet.interfaces.ISimProxy")

android::binder::Status BpSimProxy::sendEvent(const SimProxyEvent& event,
        const android::sp<ISimProxyEventStatusCallback>& callback, bool* ok) {
    // ok carries the method's own answer, apart from the returned Status. The event's
    // SimProxyEventResult travels separately, through the callback's onResult.
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_sendEvent, "sendEvent", ok,
            event, callback);
}

// Takes the same event record as sendEvent; the transaction code and the callback type are what
// set the two requests apart.
android::binder::Status BpSimProxy::publishDeviceCapabilities(const SimProxyEvent& event,
        const android::sp<ISimProxyPublishStatusCallback>& callback, bool* ok) {
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_publishDeviceCapabilities,
            "publishDeviceCapabilities", ok, event, callback);
}

android::binder::Status BpSimProxy::registerForDirectives(
        const android::String16& directiveNamespace, const android::String16& directiveName,
        const android::sp<ISimProxyDirectiveCallback>& callback, bool* ok) {
    // The two String16 arguments have the same type, so swapping namespace and name would still
    // compile.
    return callRemote(
            remote(), ISimProxy::descriptor, ISimProxy::TRANSACTION_registerForDirectives,
            "registerForDirectives", ok, directiveNamespace, directiveName, callback);
}

// Each table entry pairs a code with the method that serves it, so a new method needs an entry
// here as well as a proxy method.
android::status_t BnSimProxy::onTransact(uint32_t code, const android::Parcel& data,
                                         android::Parcel* reply, uint32_t flags) {
    // registerForDirectives is the one route without Callbacks::Optional, since a registration is
    // pointless with no callback to receive the directives.
    static const Route<BnSimProxy> kRoutes[] = {
            // A sender that wants no report sends no callback.
            {ISimProxy::TRANSACTION_sendEvent, served<&ISimProxy::sendEvent, Callbacks::Optional>},
            {ISimProxy::TRANSACTION_publishDeviceCapabilities,
             served<&ISimProxy::publishDeviceCapabilities, Callbacks::Optional>},
            {ISimProxy::TRANSACTION_registerForDirectives,
             served<&ISimProxy::registerForDirectives>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // Takes the reply from out, while code, data and flags are captured by reference and stay
        // valid because the lambda is used within this call.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
