// The directive and event proxy service: events, capabilities and directives.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/ISimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/ISimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/ISimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class ISimProxy : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_sendEvent = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        TRANSACTION_publishDeviceCapabilities = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        TRANSACTION_registerForDirectives = android::IBinder::FIRST_CALL_TRANSACTION + 2,
    };

    // "com.talvane.quillet.interfaces.ISimProxy", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<ISimProxy> asInterface(const android::sp<android::IBinder>& binder);

    ISimProxy() = default;
    ~ISimProxy() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    // callback may be null when the caller wants no result; the stub then passes null.
    virtual android::binder::Status sendEvent(const SimProxyEvent& event,
        const android::sp<ISimProxyEventStatusCallback>& callback, bool* ok) = 0;

    // callback may be null as for sendEvent.
    virtual android::binder::Status publishDeviceCapabilities(const SimProxyEvent& event,
        const android::sp<ISimProxyPublishStatusCallback>& callback, bool* ok) = 0;

    virtual android::binder::Status registerForDirectives(
        const android::String16& directiveNamespace, const android::String16& directiveName,
        const android::sp<ISimProxyDirectiveCallback>& callback, bool* ok) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
