#pragma once

#include <talvane/talvanekiro/BnKiroBulkDataClientCallback.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Hands bulk data received from accessories to the process's bulk-data client table. Runs on
// binder pool threads.
class KiroBulkDataClientCallbackProxy : public BnKiroBulkDataClientCallback {
public:
    // One table per process, set by registerBulkDataClientCallback and never cleared.
    static zelAK_bulkDataClientCallbacksAidl_t* mCallback;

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
