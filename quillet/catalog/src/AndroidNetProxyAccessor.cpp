// Proxy and stub of the network proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>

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

const android::String16 IAndroidNetProxyAccessor::descriptor(
        "com.talvane.quillet.catalog.IAndroidNetProxyAccessor");

android::sp<IAndroidNetProxyAccessor> IAndroidNetProxyAccessor::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IAndroidNetProxyAccessor, BpAndroidNetProxyAccessor>(binder);
}

const android::String16& IAndroidNetProxyAccessor::getInterfaceDescriptor() const {
    return descriptor;
}

BpAndroidNetProxyAccessor::BpAndroidNetProxyAccessor(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IAndroidNetProxyAccessor>(remote) {}

android::binder::Status BpAndroidNetProxyAccessor::getAndroidNetProxyBinder(
        android::sp<interfaces::IAndroidNetProxy>* service) {
    if (service == nullptr) return nullOutput("getAndroidNetProxyBinder");
    return transactRemote(
            remote(), IAndroidNetProxyAccessor::descriptor,
            IAndroidNetProxyAccessor::TRANSACTION_getAndroidNetProxyBinder,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                android::sp<android::IBinder> binder;
                android::status_t err = reply.readStrongBinder(&binder);
                if (err != android::OK) return err;
                // A service that hands out nothing usable is a failed call, not an empty answer.
                *service = interfaces::IAndroidNetProxy::asInterface(binder);
                return *service == nullptr ? android::UNKNOWN_ERROR : android::OK;
            });
}

android::status_t BnAndroidNetProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                       android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IAndroidNetProxyAccessor::TRANSACTION_getAndroidNetProxyBinder: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<interfaces::IAndroidNetProxy> service;
        android::binder::Status returned = getAndroidNetProxyBinder(&service);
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
