#pragma once

#include <talvane/talvanekiro/BnKiroDfuCallback.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Hands firmware-update events to the process's firmware-update table. Runs on binder pool
// threads.
class KiroDfuCallbackProxy : public BnKiroDfuCallback {
public:
    // One table per process, set by registerDfuCallback and never cleared.
    static zelAK_dfuCallbacksAidl_t* mCallback;

    android::binder::Status onFirmwareInformationReceived(const Accessory& accessory,
                                                          const FirmwareInformation& info) override;
    android::binder::Status onComponentUpdateSent(const Accessory& accessory, int32_t status,
                                                  int32_t tag) override;
    android::binder::Status onComponentUpdateConfirmed(const Accessory& accessory, bool confirmed) override;
    android::binder::Status onFirmwareCommitConfirmed(const Accessory& accessory, bool confirmed) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
