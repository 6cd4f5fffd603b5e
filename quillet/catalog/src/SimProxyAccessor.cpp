// Proxy and stub of the directive and event proxy accessor.
#include <com/talvane/quillet/catalog/BnSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

using interfaces::internal::asInterfaceOf;
using interfaces::internal::binderOf;
using interfaces::internal::finishTransaction;
using interfaces::internal::noResults;
using interfaces::internal::nullOutput;
using interfaces::internal::transactRemote;
using interfaces::internal::writeReply;

const android::String16 ISimProxyAccessor::descriptor(
        "com.talvane.quillet.catalog.ISimProxyAccessor");

android::sp<ISimProxyAccessor> ISimProxyAccessor::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<ISimProxyAccessor, BpSimProxyAccessor>(binder);
}

const android::String16& ISimProxyAccessor::getInterfaceDescriptor() const {
    return descriptor;
}

BpSimProxyAccessor::BpSimProxyAccessor(const android::sp<android::IBinder>& remote)
    : android::BpInterface<ISimProxyAccessor>(remote) {}

android::binder::Status BpSimProxyAccessor::getSimProxyIBinder(
        android::sp<interfaces::ISimProxy>* service) {
    if (service == nullptr) return nullOutput("getSimProxyIBinder");
    return transactRemote(
            remote(), ISimProxyAccessor::descriptor,
            ISimProxyAccessor::TRANSACTION_getSimProxyIBinder,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                android::sp<android::IBinder> binder;
                android::status_t err = reply.readStrongBinder(&binder);
                if (err != android::OK) return err;
                // A service that hands out nothing usable is a failed call, not an empty answer.
                *service = interfaces::ISimProxy::asInterface(binder);
                return *service == nullptr ? android::UNKNOWN_ERROR : android::OK;
            });
}

android::status_t BnSimProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case ISimProxyAccessor::TRANSACTION_getSimProxyIBinder: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<interfaces::ISimProxy> service;
        android::binder::Status returned = getSimProxyIBinder(&service);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeStrongBinder(binderOf(service));
        });
        break;
    }
    default:
        err = android::BBinder::onTransact(code, data, reply, flags);
        break;
    }
    return finishTransaction(err, reply);
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
