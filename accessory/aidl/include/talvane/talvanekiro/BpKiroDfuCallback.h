#pragma once

#include <talvane/talvanekiro/IKiroDfuCallback.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy used by a service to report firmware-update events; one-way.
class BpKiroDfuCallback : public android::BpInterface<IKiroDfuCallback> {
public:
    explicit BpKiroDfuCallback(const android::sp<android::IBinder>& impl);
    ~BpKiroDfuCallback() override;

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
