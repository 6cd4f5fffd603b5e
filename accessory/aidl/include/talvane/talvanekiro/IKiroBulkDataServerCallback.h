/*
 * Declares the binder interface that keeps a client informed while it supplies bulk data: a
 * transfer was requested, a block was sent, a transfer completed or a manifest was requested. A
 * client hands over its implementation through registerBulkDataServerCallback, and
 * KiroBulkDataServerCallbackProxy implements the methods by feeding its process's callback table.
 */
#pragma once

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/BulkDataManifest.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Bulk data sent to an accessory. Every call is one-way.
class IKiroBulkDataServerCallback : public android::IInterface {
public:
    DECLARE_META_INTERFACE(KiroBulkDataServerCallback)

    enum Call : uint32_t {
        ONTRANSFERREQUESTED = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        ONBLOCKSENT = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        ONTRANSFERCOMPLETED = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        // This value is 4, as FIRST_CALL_TRANSACTION is 1. A further call belongs after it so that
        // the existing codes keep their values.
        ONMANIFESTREQUESTED = android::IBinder::FIRST_CALL_TRANSACTION + 3,
    };

    virtual android::binder::Status onTransferRequested(const Accessory& accessory,
                                                        const BulkDataManifest& manifest, int32_t requestValue,
                                                        bool requestFlag) = 0;
    virtual android::binder::Status onBlockSent(const Accessory& accessory, const BulkDataManifest& manifest,
                                                int32_t number, int32_t status) = 0;
    virtual android::binder::Status onTransferCompleted(const Accessory& accessory,
                                                        const BulkDataManifest& manifest, int32_t status,
                                                        const std::vector<uint8_t>& checksum) = 0;
    // manifestValue and manifestOptions have the same names and types as the arguments of
    // getBulkDataManifest; sendBulkDataManifest is the service call that takes a manifestValue
    // together with a manifest list.
    virtual android::binder::Status onManifestRequested(const Accessory& accessory, int32_t manifestValue,
                                                        const std::vector<uint8_t>& manifestOptions) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
