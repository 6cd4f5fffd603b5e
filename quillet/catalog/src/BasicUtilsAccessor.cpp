// Proxy and stub of the device-utilities accessor.
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BpBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

using interfaces::internal::asInterfaceOf;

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
    return fetchService(remote(), IBasicUtilsAccessor::descriptor,
                        IBasicUtilsAccessor::TRANSACTION_getBasicUtilsBinder,
                        "getBasicUtilsBinder", service);
}

android::status_t BnBasicUtilsAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                   android::Parcel* reply, uint32_t flags) {
    return serveAccessor(this, code, IBasicUtilsAccessor::TRANSACTION_getBasicUtilsBinder,
                         data, reply, &IBasicUtilsAccessor::getBasicUtilsBinder,
                         [&](android::Parcel* out) {
                             return android::BBinder::onTransact(code, data, out, flags);
                         });
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
