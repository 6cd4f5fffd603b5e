/*
 * Sends transfer and manifest events to a remote IKiroBulkDataServerCallback, packing the
 * arguments in signature order behind the method's transaction code. The proxy keeps no record of
 * transfers: the accessory and, except for manifest requests, the manifest travel with the call so
 * that the receiver can tell which transfer is meant.
 */
#include <talvane/talvanekiro/BpKiroBulkDataServerCallback.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

BpKiroBulkDataServerCallback::BpKiroBulkDataServerCallback(const android::sp<android::IBinder>& impl)
    : android::BpInterface<IKiroBulkDataServerCallback>(impl) {}

BpKiroBulkDataServerCallback::~BpKiroBulkDataServerCallback() = default;

// Carries the same accessory, manifest, value and flag as the manager's requestBulkData, but
// without the client id.
Status BpKiroBulkDataServerCallback::onTransferRequested(const Accessory& accessory,
                                                         const BulkDataManifest& manifest, int32_t requestValue,
                                                         bool requestFlag) {
    return marshal::oneWay(remote(), descriptor, ONTRANSFERREQUESTED, accessory, manifest, requestValue,
                           requestFlag);
}

Status BpKiroBulkDataServerCallback::onBlockSent(const Accessory& accessory, const BulkDataManifest& manifest,
                                                 int32_t number, int32_t status) {
    return marshal::oneWay(remote(), descriptor, ONBLOCKSENT, accessory, manifest, number, status);
}

Status BpKiroBulkDataServerCallback::onTransferCompleted(const Accessory& accessory,
                                                         const BulkDataManifest& manifest, int32_t status,
                                                         const std::vector<uint8_t>& checksum) {
    return marshal::oneWay(remote(), descriptor, ONTRANSFERCOMPLETED, accessory, manifest, status, checksum);
}

// No BulkDataManifest is passed here; the value and option bytes match the inputs of the manager's
// getBulkDataManifest.
Status BpKiroBulkDataServerCallback::onManifestRequested(const Accessory& accessory, int32_t manifestValue,
                                                         const std::vector<uint8_t>& manifestOptions) {
    return marshal::oneWay(remote(), descriptor, ONMANIFESTREQUESTED, accessory, manifestValue, manifestOptions);
}

}  // namespace talvanekiro
}  // namespace talvane
