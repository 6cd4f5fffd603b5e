/*
 * Declares the binder interface through which the service reports incoming bulk data to a client
 * that called registerBulkDataClientCallback. Manifests, transfer state, data and availability
 * each have a transaction code and a matching pure virtual method. KiroBulkDataClientCallbackProxy
 * overrides these methods to pass the events on to its process's callback table.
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

// Bulk data received from an accessory. Every call is one-way.
class IKiroBulkDataClientCallback : public android::IInterface {
public:
    DECLARE_META_INTERFACE(KiroBulkDataClientCallback)

    enum Call : uint32_t {
        // The codes travel over binder, so both processes must agree on them.
        // FIRST_CALL_TRANSACTION is 1, which makes ONDATAAVAILABLE 4; reordering would deliver one
        // event as another.
        ONMANIFESTRECEIVED = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        ONTRANSFERSTATECHANGED = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        ONDATARECEIVED = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        ONDATAAVAILABLE = android::IBinder::FIRST_CALL_TRANSACTION + 3,
    };

    virtual android::binder::Status onManifestReceived(const Accessory& accessory,
                                                       const std::vector<BulkDataManifest>& manifests) = 0;
    virtual android::binder::Status onTransferStateChanged(const Accessory& accessory,
                                                           const BulkDataManifest& manifest, int32_t state) = 0;
    // firstNumber and secondNumber share a type, and so do data and metadata, so arguments passed
    // in the wrong order still compile.
    virtual android::binder::Status onDataReceived(const Accessory& accessory, const BulkDataManifest& manifest,
                                                   int32_t firstNumber, int32_t secondNumber,
                                                   const std::vector<uint8_t>& data,
                                                   const std::vector<uint8_t>& metadata) = 0;
    virtual android::binder::Status onDataAvailable(const Accessory& accessory,
                                                    const BulkDataManifest& manifest) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
