// Proxy and stub of the IP change callback.
#include <com/talvane/quillet/interfaces/BnIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/BpIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/IIPMonitorCallback.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// The string is the name both processes know the interface by, and the proxy below passes it as
// the descriptor with its call, so a changed name must reach both sides together.
QUILLET_IMPLEMENT_INTERFACE(IIPMonitorCallback, BpIPMonitorCallback,
                            "com.talvane.quillet.interfaces.IIPMonitorCallback")

android::binder::Status BpIPMonitorCallback::onIPChanged(int32_t value,
        const android::String16& ipAddress, const android::String16& netState) {
    // The three values follow the order of the onIPChanged parameters. The interface returns no
    // value, so the Status is the caller's only answer.
    return callRemoteNoResult(
            remote(), IIPMonitorCallback::descriptor, IIPMonitorCallback::TRANSACTION_onIPChanged,
            value, ipAddress, netState);
}

// The route names the interface's method by member pointer, so the call lands in the override of
// the concrete subclass.
android::status_t BnIPMonitorCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                  android::Parcel* reply, uint32_t flags) {
    static const Route<BnIPMonitorCallback> kRoutes[] = {
            {IIPMonitorCallback::TRANSACTION_onIPChanged, served<&IIPMonitorCallback::onIPChanged>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // The qualified call skips virtual dispatch; an unqualified one would enter this override
        // again without end.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
