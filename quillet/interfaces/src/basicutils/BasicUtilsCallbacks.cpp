// Proxies and stubs of the six device-utilities change callbacks.
#include <com/talvane/quillet/interfaces/BnBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/IBasicUtilsDeviceNameChangeCb.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// Carries six separate callback interfaces over binder, each able to report one kind of change
// with a single argument. An object registered through IBasicUtils derives from one of the stubs,
// and the service reaches it through the matching proxy, or directly when both live in the same
// process. Each interface repeats the same parts: a descriptor with its cast, a proxy method that
// sends the argument, and a stub whose table has one row. The interfaces share no state. Though no
// value comes back, the calls are two-way, so the notifying side waits until the receiver's method
// has returned.
QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsRegStateChangeCb, BpBasicUtilsRegStateChangeCb,
                            "com.talvane.quillet.interfaces.IBasicUtilsRegStateChangeCb")

android::binder::Status BpBasicUtilsRegStateChangeCb::onRegStateChange(
        bool registered) {
    // The bool goes out as an int32, 1 for true and 0 for false, and the reply is a bare status
    // header.
    return callRemoteNoResult(
            remote(), IBasicUtilsRegStateChangeCb::descriptor,
            IBasicUtilsRegStateChangeCb::TRANSACTION_onRegStateChange, registered);
}

// Runs in the process that registered the callback. A request with another interface's token is
// turned away with BAD_TYPE before its argument is read.
android::status_t BnBasicUtilsRegStateChangeCb::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    // Self is deduced from the function pointer type in Route, so the row names only the method.
    static const Route<BnBasicUtilsRegStateChangeCb> kRoutes[] = {
            {IBasicUtilsRegStateChangeCb::TRANSACTION_onRegStateChange,
             served<&IBasicUtilsRegStateChangeCb::onRegStateChange>},
    };
    // Capturing by reference is enough because serveTransaction calls the lambda, if at all,
    // before it returns.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

// This request has the same shape as the registration one, a token and one bool, so the descriptor
// is what keeps one from being served as the other.
QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsConnStateChangeCb, BpBasicUtilsConnStateChangeCb,
                            "com.talvane.quillet.interfaces.IBasicUtilsConnStateChangeCb")

android::binder::Status BpBasicUtilsConnStateChangeCb::onConnStateChange(
        bool connected) {
    // A receiver whose process has died shows up as DEAD_OBJECT in the returned status. Nothing
    // here retries or drops the registration; that is left to the caller.
    return callRemoteNoResult(
            remote(), IBasicUtilsConnStateChangeCb::descriptor,
            IBasicUtilsConnStateChangeCb::TRANSACTION_onConnStateChange, connected);
}

android::status_t BnBasicUtilsConnStateChangeCb::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsConnStateChangeCb> kRoutes[] = {
            {IBasicUtilsConnStateChangeCb::TRANSACTION_onConnStateChange,
             served<&IBasicUtilsConnStateChangeCb::onConnStateChange>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // Codes without a row end here, among them binder's own requests such as the one for the
        // interface descriptor; BBinder answers codes it does not know with UNKNOWN_TRANSACTION.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsLocaleChangeCb, BpBasicUtilsLocaleChangeCb,
                            "com.talvane.quillet.interfaces.IBasicUtilsLocaleChangeCb")

android::binder::Status BpBasicUtilsLocaleChangeCb::onLocaleChange(
        const android::String16& locale) {
    // The new locale itself is in the call, so the receiver need not ask getLocale for it.
    return callRemoteNoResult(
            remote(), IBasicUtilsLocaleChangeCb::descriptor,
            IBasicUtilsLocaleChangeCb::TRANSACTION_onLocaleChange, locale);
}

// The string lives in a slot of the running call and reaches onLocaleChange as a const reference.
// An implementation that needs it after returning must copy it, since the slot is gone once the
// reply is written.
android::status_t BnBasicUtilsLocaleChangeCb::onTransact(uint32_t code, const android::Parcel& data,
                                                         android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsLocaleChangeCb> kRoutes[] = {
            {IBasicUtilsLocaleChangeCb::TRANSACTION_onLocaleChange,
             served<&IBasicUtilsLocaleChangeCb::onLocaleChange>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsOOBEEventCb, BpBasicUtilsOOBEEventCb,
                            "com.talvane.quillet.interfaces.IBasicUtilsOOBEEventCb")

android::binder::Status BpBasicUtilsOOBEEventCb::onOOBEEvent(bool inProgress) {
    // The argument's C++ type picks the wire form through writeField, and the stub's readField
    // follows the interface's parameter type, so both must change together.
    return callRemoteNoResult(
            remote(), IBasicUtilsOOBEEventCb::descriptor,
            IBasicUtilsOOBEEventCb::TRANSACTION_onOOBEEvent, inProgress);
}

android::status_t BnBasicUtilsOOBEEventCb::onTransact(uint32_t code, const android::Parcel& data,
                                                      android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsOOBEEventCb> kRoutes[] = {
            {IBasicUtilsOOBEEventCb::TRANSACTION_onOOBEEvent,
             served<&IBasicUtilsOOBEEventCb::onOOBEEvent>},
    };
    // For a caller that wants no reply, serveTransaction puts a scratch parcel in its place, so
    // the status written after onOOBEEvent has somewhere to go.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsInt1Cb, BpBasicUtilsInt1Cb,
                            "com.talvane.quillet.interfaces.IBasicUtilsInt1Cb")

android::binder::Status BpBasicUtilsInt1Cb::onCallback(int32_t value) {
    // Only the value is sent, not the key given to registerCallbackInt1. An object registered
    // under two keys gets, say, 7 with no sign of which key it belongs to, so use one object per
    // key where that matters.
    return callRemoteNoResult(
            remote(), IBasicUtilsInt1Cb::descriptor, IBasicUtilsInt1Cb::TRANSACTION_onCallback,
            value);
}

// A request that ends before the int32 returns the read's error, and onCallback does not run with
// a made-up 0.
android::status_t BnBasicUtilsInt1Cb::onTransact(uint32_t code, const android::Parcel& data,
                                                 android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsInt1Cb> kRoutes[] = {
            {IBasicUtilsInt1Cb::TRANSACTION_onCallback, served<&IBasicUtilsInt1Cb::onCallback>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

QUILLET_IMPLEMENT_INTERFACE(IBasicUtilsDeviceNameChangeCb, BpBasicUtilsDeviceNameChangeCb,
                            "com.talvane.quillet.interfaces.IBasicUtilsDeviceNameChangeCb")

android::binder::Status BpBasicUtilsDeviceNameChangeCb::onDeviceNameChange(
        const android::String16& name) {
    // An empty name is sent as a string of length 0 and arrives as such, which is distinct from a
    // null string.
    return callRemoteNoResult(
            remote(), IBasicUtilsDeviceNameChangeCb::descriptor,
            IBasicUtilsDeviceNameChangeCb::TRANSACTION_onDeviceNameChange, name);
}

// A null string in the request fails as UNEXPECTED_NULL before onDeviceNameChange runs, and
// finishTransaction then settles what the sender sees.
android::status_t BnBasicUtilsDeviceNameChangeCb::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsDeviceNameChangeCb> kRoutes[] = {
            {IBasicUtilsDeviceNameChangeCb::TRANSACTION_onDeviceNameChange,
             served<&IBasicUtilsDeviceNameChangeCb::onDeviceNameChange>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        // flags matter only on this path; the served row never looks at them.
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
