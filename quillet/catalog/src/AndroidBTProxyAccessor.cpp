// Proxy and stub of the Bluetooth proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>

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

const android::String16 IAndroidBTProxyAccessor::descriptor(
        "com.talvane.quillet.catalog.IAndroidBTProxyAccessor");

android::sp<IAndroidBTProxyAccessor> IAndroidBTProxyAccessor::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IAndroidBTProxyAccessor, BpAndroidBTProxyAccessor>(binder);
}

const android::String16& IAndroidBTProxyAccessor::getInterfaceDescriptor() const {
    return descriptor;
}

BpAndroidBTProxyAccessor::BpAndroidBTProxyAccessor(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IAndroidBTProxyAccessor>(remote) {}

android::binder::Status BpAndroidBTProxyAccessor::getAndroidBTProxyIBinder(
        android::sp<interfaces::IAndroidBTProxy>* service) {
    if (service == nullptr) return nullOutput("getAndroidBTProxyIBinder");
    return transactRemote(
            remote(), IAndroidBTProxyAccessor::descriptor,
            IAndroidBTProxyAccessor::TRANSACTION_getAndroidBTProxyIBinder,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                android::sp<android::IBinder> binder;
                android::status_t err = reply.readStrongBinder(&binder);
                if (err != android::OK) return err;
                // A service that hands out nothing usable is a failed call, not an empty answer.
                *service = interfaces::IAndroidBTProxy::asInterface(binder);
                return *service == nullptr ? android::UNKNOWN_ERROR : android::OK;
            });
}

android::status_t BnAndroidBTProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                      android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IAndroidBTProxyAccessor::TRANSACTION_getAndroidBTProxyIBinder: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<interfaces::IAndroidBTProxy> service;
        android::binder::Status returned = getAndroidBTProxyIBinder(&service);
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
