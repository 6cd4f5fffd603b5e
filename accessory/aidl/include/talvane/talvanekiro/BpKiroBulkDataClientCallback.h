#pragma once

#include <talvane/talvanekiro/IKiroBulkDataClientCallback.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy used by a service to report bulk data received from an accessory; one-way.
class BpKiroBulkDataClientCallback : public android::BpInterface<IKiroBulkDataClientCallback> {
public:
    explicit BpKiroBulkDataClientCallback(const android::sp<android::IBinder>& impl);
    ~BpKiroBulkDataClientCallback() override;

    android::binder::Status onManifestReceived(const Accessory& accessory,
                                               const std::vector<BulkDataManifest>& manifests) override;
    android::binder::Status onTransferStateChanged(const Accessory& accessory, const BulkDataManifest& manifest,
                                                   int32_t state) override;
    android::binder::Status onDataReceived(const Accessory& accessory, const BulkDataManifest& manifest,
                                           int32_t firstNumber, int32_t secondNumber,
                                           const std::vector<uint8_t>& data,
                                           const std::vector<uint8_t>& metadata) override;
    android::binder::Status onDataAvailable(const Accessory& accessory, const BulkDataManifest& manifest) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
