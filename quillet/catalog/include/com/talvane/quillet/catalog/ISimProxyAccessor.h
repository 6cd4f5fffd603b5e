// Hands out the directive and event proxy service.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/ISimProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class ISimProxyAccessor : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_getSimProxyIBinder = android::IBinder::FIRST_CALL_TRANSACTION + 0,
    };

    // "com.talvane.quillet.catalog.ISimProxyAccessor", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<ISimProxyAccessor> asInterface(const android::sp<android::IBinder>& binder);

    ISimProxyAccessor() = default;
    ~ISimProxyAccessor() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    virtual android::binder::Status getSimProxyIBinder(
            android::sp<interfaces::ISimProxy>* service) = 0;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
