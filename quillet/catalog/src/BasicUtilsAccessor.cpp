// Proxy and stub of the device-utilities accessor.
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BpBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>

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

const android::String16 IBasicUtilsAccessor::descriptor(
        "com.talvane.quillet.catalog.IBasicUtilsAccessor");

android::sp<IBasicUtilsAccessor> IBasicUtilsAccessor::asInterface(
        const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtilsAccessor, BpBasicUtilsAccessor>(binder);
}

const android::String16& IBasicUtilsAccessor::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtilsAccessor::BpBasicUtilsAccessor(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtilsAccessor>(remote) {}

android::binder::Status BpBasicUtilsAccessor::getBasicUtilsBinder(
        android::sp<interfaces::IBasicUtils>* service) {
    if (service == nullptr) return nullOutput("getBasicUtilsBinder");
    return transactRemote(
            remote(), IBasicUtilsAccessor::descriptor,
            IBasicUtilsAccessor::TRANSACTION_getBasicUtilsBinder,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                android::sp<android::IBinder> binder;
                android::status_t err = reply.readStrongBinder(&binder);
                if (err != android::OK) return err;
                // A service that hands out nothing usable is a failed call, not an empty answer.
                *service = interfaces::IBasicUtils::asInterface(binder);
                return *service == nullptr ? android::UNKNOWN_ERROR : android::OK;
            });
}

android::status_t BnBasicUtilsAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                  android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IBasicUtilsAccessor::TRANSACTION_getBasicUtilsBinder: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<interfaces::IBasicUtils> service;
        android::binder::Status returned = getBasicUtilsBinder(&service);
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
