// The proxy side of IAndroidNetProxy: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IAndroidNetProxy.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpAndroidNetProxy : public android::BpInterface<IAndroidNetProxy> {
public:
    explicit BpAndroidNetProxy(const android::sp<android::IBinder>& remote);
    ~BpAndroidNetProxy() override = default;

    android::binder::Status registerCallback(const android::sp<IIPMonitorCallback>& callback,
        int32_t* error) override;
    android::binder::Status deregisterCallback(int32_t* error) override;
    android::binder::Status getIPAddress(android::String16* address) override;
    android::binder::Status getNetworkState(android::String16* state) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
