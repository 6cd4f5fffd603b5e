// The proxy side of IIPMonitorCallback: every method is one two-way transaction; a
// failure of any kind comes back as the returned status and leaves the outputs as they were.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <utils/StrongPointer.h>

#include <com/talvane/quillet/interfaces/IIPMonitorCallback.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class BpIPMonitorCallback : public android::BpInterface<IIPMonitorCallback> {
public:
    explicit BpIPMonitorCallback(const android::sp<android::IBinder>& remote);
    ~BpIPMonitorCallback() override = default;

    android::binder::Status onIPChanged(int32_t value, const android::String16& ipAddress,
        const android::String16& netState) override;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
