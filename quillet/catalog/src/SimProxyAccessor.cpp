// Proxy and stub of the directive and event proxy accessor.
#include <com/talvane/quillet/catalog/BnSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

using interfaces::internal::asInterfaceOf;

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
    return fetchService(remote(), ISimProxyAccessor::descriptor,
                        ISimProxyAccessor::TRANSACTION_getSimProxyIBinder,
                        "getSimProxyIBinder", service);
}

android::status_t BnSimProxyAccessor::onTransact(uint32_t code, const android::Parcel& data,
                                                 android::Parcel* reply, uint32_t flags) {
    return serveAccessor(this, code, ISimProxyAccessor::TRANSACTION_getSimProxyIBinder,
                         data, reply, &ISimProxyAccessor::getSimProxyIBinder,
                         [&](android::Parcel* out) {
                             return android::BBinder::onTransact(code, data, out, flags);
                         });
}

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
