#pragma once

#include <talvane/talvanekiro/DiscoveredAccessory.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Discovery results of one client. Every call is one-way.
class IAccessoryDiscoveryCallback : public android::IInterface {
public:
    DECLARE_META_INTERFACE(AccessoryDiscoveryCallback)

    enum Call : uint32_t {
        ONACCESSORYFOUND = android::IBinder::FIRST_CALL_TRANSACTION + 0,
    };

    virtual android::binder::Status onAccessoryFound(const DiscoveredAccessory& accessory) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
