// Told when an integer state saved under a key changes.
#pragma once

#include <cstdint>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class IBasicUtilsInt1Cb : public android::IInterface {
public:
    enum : uint32_t {
        TRANSACTION_onCallback = android::IBinder::FIRST_CALL_TRANSACTION + 0,
    };

    // "com.talvane.quillet.interfaces.IBasicUtilsInt1Cb", the token of every call.
    static const android::String16 descriptor;
    // The local object for a local binder that answers to descriptor, a new proxy for any other
    // binder, null for null.
    static android::sp<IBasicUtilsInt1Cb> asInterface(const android::sp<android::IBinder>& binder);

    IBasicUtilsInt1Cb() = default;
    ~IBasicUtilsInt1Cb() override = default;
    virtual const android::String16& getInterfaceDescriptor() const;

    virtual android::binder::Status onCallback(int32_t value) = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
