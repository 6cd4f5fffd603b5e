#pragma once

#include <talvane/talvanekiro/IAccessoryDiscoveryCallback.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy used by a service to report discovery results; one-way.
class BpAccessoryDiscoveryCallback : public android::BpInterface<IAccessoryDiscoveryCallback> {
public:
    explicit BpAccessoryDiscoveryCallback(const android::sp<android::IBinder>& impl);
    ~BpAccessoryDiscoveryCallback() override;

    android::binder::Status onAccessoryFound(const DiscoveredAccessory& accessory) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
