// Hands out the Bluetooth proxy service.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IAndroidBTProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

class IAndroidBTProxyAccessor : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_getAndroidBTProxyIBinder = android::IBinder::FIRST_CALL_TRANSACTION + 0,
    };

    // "com.talvane.quillet.catalog.IAndroidBTProxyAccessor", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IAndroidBTProxyAccessor> asInterface(
            const android::sp<android::IBinder>& binder);

    IAndroidBTProxyAccessor() = default;
    ~IAndroidBTProxyAccessor() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    virtual android::binder::Status getAndroidBTProxyIBinder(
        android::sp<interfaces::IAndroidBTProxy>* service) = 0;
};

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
