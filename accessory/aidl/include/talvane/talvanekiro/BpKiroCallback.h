#pragma once

#include <talvane/talvanekiro/IKiroCallback.h>

#include <binder/IInterface.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Proxy used by a service to reach a client. Each call is one-way: the status is the transport's
// answer to sending it, never what the client did with it.
class BpKiroCallback : public android::BpInterface<IKiroCallback> {
public:
    explicit BpKiroCallback(const android::sp<android::IBinder>& impl);
    ~BpKiroCallback() override;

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
