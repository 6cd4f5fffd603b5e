// Hands out the network proxy service.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IAndroidNetProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class IAndroidNetProxyAccessor : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_getAndroidNetProxyBinder = android::IBinder::FIRST_CALL_TRANSACTION + 0,
    };

    // "com.talvane.quillet.catalog.IAndroidNetProxyAccessor", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IAndroidNetProxyAccessor> asInterface(
            const android::sp<android::IBinder>& binder);

    IAndroidNetProxyAccessor() = default;
    ~IAndroidNetProxyAccessor() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    virtual android::binder::Status getAndroidNetProxyBinder(
        android::sp<interfaces::IAndroidNetProxy>* service) = 0;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
