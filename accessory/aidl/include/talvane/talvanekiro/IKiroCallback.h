#pragma once

#include <talvane/talvanekiro/Accessory.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// The service's events for one registered client: connection, accessory state, data blocks and
// custom messages. Every call is one-way.
class IKiroCallback : public android::IInterface {
public:
    DECLARE_META_INTERFACE(KiroCallback)

    enum Call : uint32_t {
        ONSERVICECONNECTIONCHANGED = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        ONACCESSORYSTATECHANGED = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        ONDATASENT = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        ONDATARECEIVED = android::IBinder::FIRST_CALL_TRANSACTION + 3,
        ONMESSAGESENT = android::IBinder::FIRST_CALL_TRANSACTION + 4,
        ONMESSAGERECEIVED = android::IBinder::FIRST_CALL_TRANSACTION + 5,
    };

    virtual android::binder::Status onServiceConnectionChanged(int32_t state) = 0;
    virtual android::binder::Status onAccessoryStateChanged(const Accessory& accessory, int32_t state,
                                                            int32_t status) = 0;
    virtual android::binder::Status onDataSent(const Accessory& accessory, int32_t status, int32_t tag) = 0;
    virtual android::binder::Status onDataReceived(const Accessory& accessory, int32_t blockValue,
                                                   const std::vector<uint8_t>& data) = 0;
    virtual android::binder::Status onMessageSent(const Accessory& accessory, int32_t status, int32_t tag) = 0;
    virtual android::binder::Status onMessageReceived(const Accessory& accessory, int32_t messageType,
                                                      const std::vector<uint8_t>& payload) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
