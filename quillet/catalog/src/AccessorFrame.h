// The one method of every catalog accessor, hand out the binder of its service, written once
// for the four accessors: the interface's identity, the proxy call and the whole stub.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <utils/String16.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

template <typename Service>
android::binder::Status fetchService(const android::sp<android::IBinder>& remote,
                                     const android::String16& descriptor, uint32_t code,
                                     const char* method, android::sp<Service>* service) {
    if (service == nullptr) return interfaces::internal::nullOutput(method);
    return interfaces::internal::transactRemote(
            remote, descriptor, code, interfaces::internal::noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                android::sp<android::IBinder> binder;
                android::status_t err = reply.readStrongBinder(&binder);
                if (err != android::OK) return err;
                // A service that hands out nothing usable is a failed call, not an empty answer.
                *service = Service::asInterface(binder);
                return *service == nullptr ? android::UNKNOWN_ERROR : android::OK;
            });
}

// The stub knows only its own code; any other goes to fallback(reply), the binder's own
// handling.
template <typename Self, typename I, typename Service, typename Fallback>
android::status_t serveAccessor(Self* self, uint32_t code, uint32_t accessorCode,
                                const android::Parcel& data, android::Parcel* reply,
                                android::binder::Status (I::*method)(android::sp<Service>*),
                                Fallback&& fallback) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = code == accessorCode
            ? interfaces::internal::serveCall(self, data, reply, method)
            : fallback(reply);
    return interfaces::internal::finishTransaction(err, reply);
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

// Defines all an accessor I<Name> with the one method <method>, handing out an
// interfaces::<Service>, is made of: its descriptor "com.talvane.quillet.catalog.I<Name>", the
// interface cast, the proxy Bp<Name> and the stub Bn<Name>. The accessors differ only in these
// names, which a template cannot supply to out-of-class definitions. Used inside namespace
// com::talvane::quillet::catalog.
#define QUILLET_CATALOG_ACCESSOR(Name, Service, method)                                          \
    const android::String16 I##Name::descriptor("com.talvane.quillet.catalog.I" #Name);          \
                                                                                                 \
    android::sp<I##Name> I##Name::asInterface(const android::sp<android::IBinder>& binder) {     \
        return interfaces::internal::asInterfaceOf<I##Name, Bp##Name>(binder);                   \
    }                                                                                            \
                                                                                                 \
    const android::String16& I##Name::getInterfaceDescriptor() const {                           \
        return descriptor;                                                                       \
    }                                                                                            \
                                                                                                 \
    Bp##Name::Bp##Name(const android::sp<android::IBinder>& remote)                              \
        : android::BpInterface<I##Name>(remote) {}                                               \
                                                                                                 \
    android::binder::Status Bp##Name::method(android::sp<interfaces::Service>* service) {        \
        return fetchService(remote(), I##Name::descriptor, I##Name::TRANSACTION_##method,        \
                            #method, service);                                                   \
    }                                                                                            \
                                                                                                 \
    android::status_t Bn##Name::onTransact(uint32_t code, const android::Parcel& data,           \
                                           android::Parcel* reply, uint32_t flags) {             \
        return serveAccessor(this, code, I##Name::TRANSACTION_##method, data, reply,             \
                             &I##Name::method, [&](android::Parcel* out) {                       \
                                 return android::BBinder::onTransact(code, data, out, flags);    \
                             });                                                                 \
    }
