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

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

// Defines all an accessor I<Name> with the one method <method>, handing out an
// interfaces::<Service>, is made of: its identity with the descriptor
// "com.talvane.quillet.catalog.I<Name>", the proxy Bp<Name> and the stub Bn<Name>, which knows
// only its own code. The accessors differ only in these names, which a template cannot supply to
// out-of-class definitions. Used inside namespace com::talvane::quillet::catalog.
#define QUILLET_CATALOG_ACCESSOR(Name, Service, method)                                            \
    QUILLET_IMPLEMENT_INTERFACE(I##Name, Bp##Name, "com.talvane.quillet.catalog.I" #Name)          \
                                                                                                   \
    android::binder::Status Bp##Name::method(android::sp<interfaces::Service>* service) {          \
        return fetchService(remote(), I##Name::descriptor, I##Name::TRANSACTION_##method,          \
                            #method, service);                                                     \
    }                                                                                              \
                                                                                                   \
    android::status_t Bn##Name::onTransact(uint32_t code, const android::Parcel& data,             \
                                           android::Parcel* reply, uint32_t flags) {               \
        static const interfaces::internal::Route<Bn##Name> kRoutes[] = {                           \
                {I##Name::TRANSACTION_##method, interfaces::internal::served<&I##Name::method>},   \
        };                                                                                         \
        return interfaces::internal::serveTransaction(                                             \
                this, code, data, reply, kRoutes, [&](android::Parcel* out) {                      \
                    return android::BBinder::onTransact(code, data, out, flags);                   \
                });                                                                                \
    }
