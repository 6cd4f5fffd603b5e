#pragma once

#include <talvane/talvanekiro/IKiroBulkDataServerCallback.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy used by a service to report bulk data sent to an accessory; one-way.
class BpKiroBulkDataServerCallback : public android::BpInterface<IKiroBulkDataServerCallback> {
public:
    explicit BpKiroBulkDataServerCallback(const android::sp<android::IBinder>& impl);
    ~BpKiroBulkDataServerCallback() override;

    android::binder::Status onTransferRequested(const Accessory& accessory, const BulkDataManifest& manifest,
                                                int32_t requestValue, bool requestFlag) override;
    android::binder::Status onBlockSent(const Accessory& accessory, const BulkDataManifest& manifest,
                                        int32_t number, int32_t status) override;
    android::binder::Status onTransferCompleted(const Accessory& accessory, const BulkDataManifest& manifest,
                                                int32_t status, const std::vector<uint8_t>& checksum) override;
    android::binder::Status onManifestRequested(const Accessory& accessory, int32_t manifestValue,
                                                const std::vector<uint8_t>& manifestOptions) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
