#pragma once

#include <talvane/talvanekiro/BnAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Hands discovery results to the process's discovery table. Runs on binder pool threads.
class KiroDiscoveryCallbackProxy : public BnAccessoryDiscoveryCallback {
public:
    // One table per process, set by registerDiscoveryCallback and never cleared.
    static zelAK_discoveryCallbacksAidl_t* mCallback;

    android::binder::Status onAccessoryFound(const DiscoveredAccessory& accessory) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
