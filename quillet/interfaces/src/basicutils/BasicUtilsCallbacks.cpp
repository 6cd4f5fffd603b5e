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

const android::String16 IBasicUtilsRegStateChangeCb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsRegStateChangeCb");

android::sp<IBasicUtilsRegStateChangeCb> IBasicUtilsRegStateChangeCb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsRegStateChangeCb, BpBasicUtilsRegStateChangeCb>(binder);
}

const android::String16& IBasicUtilsRegStateChangeCb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsRegStateChangeCb::BpBasicUtilsRegStateChangeCb(
        const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsRegStateChangeCb>(remote) {}

android::binder::Status BpBasicUtilsRegStateChangeCb::onRegStateChange(
        bool registered) {
    return callRemoteNoResult(
            remote(), IBasicUtilsRegStateChangeCb::descriptor,
            IBasicUtilsRegStateChangeCb::TRANSACTION_onRegStateChange, registered);
}

android::status_t BnBasicUtilsRegStateChangeCb::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsRegStateChangeCb> kRoutes[] = {
            {IBasicUtilsRegStateChangeCb::TRANSACTION_onRegStateChange,
             served<&IBasicUtilsRegStateChangeCb::onRegStateChange>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

const android::String16 IBasicUtilsConnStateChangeCb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsConnStateChangeCb");

android::sp<IBasicUtilsConnStateChangeCb> IBasicUtilsConnStateChangeCb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsConnStateChangeCb, BpBasicUtilsConnStateChangeCb>(binder);
}

const android::String16& IBasicUtilsConnStateChangeCb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsConnStateChangeCb::BpBasicUtilsConnStateChangeCb(
        const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsConnStateChangeCb>(remote) {}

android::binder::Status BpBasicUtilsConnStateChangeCb::onConnStateChange(
        bool connected) {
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
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

const android::String16 IBasicUtilsLocaleChangeCb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsLocaleChangeCb");

android::sp<IBasicUtilsLocaleChangeCb> IBasicUtilsLocaleChangeCb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsLocaleChangeCb, BpBasicUtilsLocaleChangeCb>(binder);
}

const android::String16& IBasicUtilsLocaleChangeCb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsLocaleChangeCb::BpBasicUtilsLocaleChangeCb(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsLocaleChangeCb>(remote) {}

android::binder::Status BpBasicUtilsLocaleChangeCb::onLocaleChange(
        const android::String16& locale) {
    return callRemoteNoResult(
            remote(), IBasicUtilsLocaleChangeCb::descriptor,
            IBasicUtilsLocaleChangeCb::TRANSACTION_onLocaleChange, locale);
}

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

const android::String16 IBasicUtilsOOBEEventCb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsOOBEEventCb");

android::sp<IBasicUtilsOOBEEventCb> IBasicUtilsOOBEEventCb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsOOBEEventCb, BpBasicUtilsOOBEEventCb>(binder);
}

const android::String16& IBasicUtilsOOBEEventCb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsOOBEEventCb::BpBasicUtilsOOBEEventCb(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsOOBEEventCb>(remote) {}

android::binder::Status BpBasicUtilsOOBEEventCb::onOOBEEvent(bool inProgress) {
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
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

const android::String16 IBasicUtilsInt1Cb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsInt1Cb");

android::sp<IBasicUtilsInt1Cb> IBasicUtilsInt1Cb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsInt1Cb, BpBasicUtilsInt1Cb>(binder);
}

const android::String16& IBasicUtilsInt1Cb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsInt1Cb::BpBasicUtilsInt1Cb(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsInt1Cb>(remote) {}

android::binder::Status BpBasicUtilsInt1Cb::onCallback(int32_t value) {
    return callRemoteNoResult(
            remote(), IBasicUtilsInt1Cb::descriptor, IBasicUtilsInt1Cb::TRANSACTION_onCallback,
            value);
}

android::status_t BnBasicUtilsInt1Cb::onTransact(uint32_t code, const android::Parcel& data,
                                                 android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsInt1Cb> kRoutes[] = {
            {IBasicUtilsInt1Cb::TRANSACTION_onCallback, served<&IBasicUtilsInt1Cb::onCallback>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

const android::String16 IBasicUtilsDeviceNameChangeCb::descriptor(
        "com.talvane.quillet.interfaces.IBasicUtilsDeviceNameChangeCb");

android::sp<IBasicUtilsDeviceNameChangeCb> IBasicUtilsDeviceNameChangeCb::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsDeviceNameChangeCb, BpBasicUtilsDeviceNameChangeCb>(binder);
}

const android::String16& IBasicUtilsDeviceNameChangeCb::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsDeviceNameChangeCb::BpBasicUtilsDeviceNameChangeCb(
        const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsDeviceNameChangeCb>(remote) {}

android::binder::Status BpBasicUtilsDeviceNameChangeCb::onDeviceNameChange(
        const android::String16& name) {
    return callRemoteNoResult(
            remote(), IBasicUtilsDeviceNameChangeCb::descriptor,
            IBasicUtilsDeviceNameChangeCb::TRANSACTION_onDeviceNameChange, name);
}

android::status_t BnBasicUtilsDeviceNameChangeCb::onTransact(
        uint32_t code, const android::Parcel& data, android::Parcel* reply, uint32_t flags) {
    static const Route<BnBasicUtilsDeviceNameChangeCb> kRoutes[] = {
            {IBasicUtilsDeviceNameChangeCb::TRANSACTION_onDeviceNameChange,
             served<&IBasicUtilsDeviceNameChangeCb::onDeviceNameChange>},
    };
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
