#pragma once

#include <talvane/talvanekiro/BnKiroBulkDataServerCallback.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Hands bulk-data events of transfers to accessories to the process's bulk-data server table.
// Runs on binder pool threads.
class KiroBulkDataServerCallbackProxy : public BnKiroBulkDataServerCallback {
public:
    // One table per process, set by registerBulkDataServerCallback and never cleared.
    static zelAK_bulkDataServerCallbacksAidl_t* mCallback;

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
