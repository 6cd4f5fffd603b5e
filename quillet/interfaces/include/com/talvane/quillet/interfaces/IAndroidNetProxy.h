// The network proxy service: the device IP address and network state.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IIPMonitorCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class IAndroidNetProxy : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_registerCallback = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_deregisterCallback = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_getIPAddress = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        TRANSACTION_getNetworkState = android::IBinder::FIRST_CALL_TRANSACTION + 3,
    };

    // "com.talvane.quillet.interfaces.IAndroidNetProxy", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IAndroidNetProxy> asInterface(const android::sp<android::IBinder>& binder);

    IAndroidNetProxy() = default;
    ~IAndroidNetProxy() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    // error 0 means registered; any other value is the service's error code.
    virtual android::binder::Status registerCallback(
        const android::sp<IIPMonitorCallback>& callback, int32_t* error) = 0;

    virtual android::binder::Status deregisterCallback(int32_t* error) = 0;

    virtual android::binder::Status getIPAddress(android::String16* address) = 0;

    // Known states: "CONNECTED", "CONNECTING", "DISCONNECTED", "DISCONNECTING".
    virtual android::binder::Status getNetworkState(android::String16* state) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
