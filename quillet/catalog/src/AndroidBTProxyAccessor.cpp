// Proxy and stub of the Bluetooth proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

using interfaces::internal::asInterfaceOf;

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
    return fetchService(remote(), IAndroidBTProxyAccessor::descriptor,
                        IAndroidBTProxyAccessor::TRANSACTION_getAndroidBTProxyIBinder,
                        "getAndroidBTProxyIBinder", service);
}

android::status_t BnAndroidBTProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                       android::Parcel* reply, uint32_t flags) {
    return serveAccessor(this, code, IAndroidBTProxyAccessor::TRANSACTION_getAndroidBTProxyIBinder,
                         data, reply, &IAndroidBTProxyAccessor::getAndroidBTProxyIBinder,
                         [&](android::Parcel* out) {
                             return android::BBinder::onTransact(code, data, out, flags);
                         });
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
