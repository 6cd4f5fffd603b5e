#pragma once

#include <talvane/talvanekiro/BnKiroCallback.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Hands the service's client events to the process's client table. Runs on binder pool threads.
class KiroClientCallbackProxy : public BnKiroCallback {
public:
    // One table per process, set by registerClient and never cleared.
    static zelAK_clientCallbacksAidl_t* mCallback;

    // Calls the table's connection entry with SERVICE_DISCONNECTED, when a table is set.
    static void serviceDisconnected();

    android::binder::Status onServiceConnectionChanged(int32_t state) override;
    android::binder::Status onAccessoryStateChanged(const Accessory& accessory, int32_t state,
                                                    int32_t status) override;
    android::binder::Status onDataSent(const Accessory& accessory, int32_t status, int32_t tag) override;
    android::binder::Status onDataReceived(const Accessory& accessory, int32_t blockValue,
                                           const std::vector<uint8_t>& data) override;
    android::binder::Status onMessageSent(const Accessory& accessory, int32_t status, int32_t tag) override;
    android::binder::Status onMessageReceived(const Accessory& accessory, int32_t messageType,
                                              const std::vector<uint8_t>& payload) override;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
