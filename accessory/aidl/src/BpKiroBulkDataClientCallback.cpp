/*
 * Sends bulk data events to the remote IKiroBulkDataClientCallback held by the proxy. The methods
 * pass the interface descriptor, their own transaction code and their arguments to
 * marshal::oneWay, and return its Status as the only outcome. They share nothing but the remote
 * binder, so the proxy itself imposes no order between them.
 */
#include <talvane/talvanekiro/BpKiroBulkDataClientCallback.h>

#include "Marshal.h"

namespace talvane {
namespace talvanekiro {

using android::binder::Status;

BpKiroBulkDataClientCallback::BpKiroBulkDataClientCallback(const android::sp<android::IBinder>& impl)
    : android::BpInterface<IKiroBulkDataClientCallback>(impl) {}

BpKiroBulkDataClientCallback::~BpKiroBulkDataClientCallback() = default;

Status BpKiroBulkDataClientCallback::onManifestReceived(const Accessory& accessory,
                                                        const std::vector<BulkDataManifest>& manifests) {
    return marshal::oneWay(remote(), descriptor, ONMANIFESTRECEIVED, accessory, manifests);
}

Status BpKiroBulkDataClientCallback::onTransferStateChanged(const Accessory& accessory,
                                                            const BulkDataManifest& manifest, int32_t state) {
    return marshal::oneWay(remote(), descriptor, ONTRANSFERSTATECHANGED, accessory, manifest, state);
}

// firstNumber and secondNumber have the same type, as do data and metadata. Swapping either pair
// in the call below would still compile but deliver the values in the wrong places, so keep the
// order of the signature.
Status BpKiroBulkDataClientCallback::onDataReceived(const Accessory& accessory, const BulkDataManifest& manifest,
                                                    int32_t firstNumber, int32_t secondNumber,
                                                    const std::vector<uint8_t>& data,
                                                    const std::vector<uint8_t>& metadata) {
    return marshal::oneWay(remote(), descriptor, ONDATARECEIVED, accessory, manifest, firstNumber, secondNumber,
                           data, metadata);
}

Status BpKiroBulkDataClientCallback::onDataAvailable(const Accessory& accessory,
                                                     const BulkDataManifest& manifest) {
    return marshal::oneWay(remote(), descriptor, ONDATAAVAILABLE, accessory, manifest);
}

}  // namespace talvanekiro
}  // namespace talvane
