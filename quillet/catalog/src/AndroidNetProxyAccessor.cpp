// Proxy and stub of the network proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

using interfaces::internal::asInterfaceOf;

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
    return fetchService(remote(), IAndroidNetProxyAccessor::descriptor,
                        IAndroidNetProxyAccessor::TRANSACTION_getAndroidNetProxyBinder,
                        "getAndroidNetProxyBinder", service);
}

android::status_t BnAndroidNetProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                        android::Parcel* reply, uint32_t flags) {
    return serveAccessor(this, code, IAndroidNetProxyAccessor::TRANSACTION_getAndroidNetProxyBinder,
                         data, reply, &IAndroidNetProxyAccessor::getAndroidNetProxyBinder,
                         [&](android::Parcel* out) {
                             return android::BBinder::onTransact(code, data, out, flags);
                         });
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
