/*
 * Translates the service's accessory objects into the kit's flat C records. Each builder zeroes
 * the output first, so fields it does not set read as zero or null, then copies numbers and passes
 * texts through cutText. What exceeds a field is cut, except a manifest identifier, which is
 * refused. The caller provides the output memory.
 */
#include "PeerRecords.h"

#include <utils/String8.h>

#include <algorithm>
#include <cstring>

namespace akvela {
namespace {

// UTF-8 of text cut to n bytes, zero-padded; not terminated when it fills the field.
void cutText(char* out, size_t n, const android::String16& text) {
    android::String8 utf8(text);
    std::memset(out, 0, n);
    // Text shorter than n ends in the zeros set above; the minimum also keeps memcpy from reading
    // past a short string.
    std::memcpy(out, utf8.string(), std::min(n, utf8.size()));
}

} // namespace

void buildPeerRecord(const talvane::talvanekiro::Accessory& accessory, int32_t state,
                     zelAK_peer_t* out) {
    // This also nulls the firmware pointers, which tells zelAK_updatePeer to keep the peer's
    // firmware block when this record is its source.
    std::memset(out, 0, sizeof *out);
    out->id = static_cast<uint16_t>(accessory.getDeviceId());
    out->state = state;
    cutText(out->name, sizeof out->name, accessory.getName());
    cutText(out->serialNumber, sizeof out->serialNumber, accessory.getSerialNumber());
    out->product = accessory.getProductId();
    out->attributes = accessory.getAttributes();
    out->features = accessory.getFeatures();
    int limit = accessory.getTransactionLimit();
    // Clamped while still an int: a limit of -1 cast directly to uint16_t would turn into 65535
    // instead of 0.
    out->transactionLimit =
        static_cast<uint16_t>(limit < 0 ? 0 : std::min(limit, ZELAK_MAX_TX_LEN));
    out->connected = accessory.isConnected() ? 1 : 0;
}

void buildFirmwareRecord(const talvane::talvanekiro::FirmwareInformation& info,
                         zelAK_firmwareInfo_t* out) {
    std::memset(out, 0, sizeof *out);
    out->version = info.getVersion();
    // Holding back one byte leaves the last zero from memset in place, so these texts are
    // terminated even when cut.
    cutText(out->name, sizeof out->name - 1, info.getName());
    cutText(out->locale, sizeof out->locale - 1, info.getLocale());
    std::vector<talvane::talvanekiro::FirmwareComponent> components = info.getComponents();
    size_t count = std::min<size_t>(components.size(), ZELAK_FW_MAX_COMPONENTS);
    out->componentCount = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        cutText(out->components[i].name, sizeof out->components[i].name - 1,
                components[i].getName());
        out->components[i].version = components[i].getVersion();
    }
}

void buildDiscoveredRecord(const talvane::talvanekiro::DiscoveredAccessory& accessory,
                           zelAK_discoveredPeer_t* out) {
    std::memset(out, 0, sizeof *out);
    out->productId = accessory.getProductId();
    cutText(out->name, sizeof out->name, accessory.getName());
    cutText(out->uuid, sizeof out->uuid, accessory.getUuid());
    out->beaconType = accessory.getBeaconType();
    out->rssi = static_cast<int16_t>(accessory.getRssi());
    if (out->beaconType == 1) {
        std::vector<uint8_t> data = accessory.getProductData();
        // The copied length is the smaller of data and field, so excess product data is dropped
        // and the length matches what was stored.
        size_t n = std::min(data.size(), sizeof out->advertisement);
        if (n != 0) std::memcpy(out->advertisement, data.data(), n);
        out->advertisementLength = static_cast<uint8_t>(n);
    } else {
        out->advertisement[0] = static_cast<uint8_t>(accessory.getAppId());
        std::vector<uint8_t> data = accessory.getAppData();
        // The app id takes byte 0, leaving one byte less for data. The length counts only the
        // data: 5 bytes of it land at indexes 1 to 5 with a length of 5.
        size_t n = std::min(data.size(), sizeof out->advertisement - 1);
        if (n != 0) std::memcpy(out->advertisement + 1, data.data(), n);
        out->advertisementLength = static_cast<uint8_t>(n);
    }
}

bool buildManifestRecord(const talvane::talvanekiro::BulkDataManifest& manifest,
                         zelAK_manifest_t* out) {
    std::memset(out, 0, sizeof *out);
    std::vector<uint8_t> id = manifest.getIdentifier();
    // Checked before anything is copied, so on false the record is all zeros. A cut identifier
    // could no longer be told from others with the same start.
    if (id.size() > ZELAK_MANIFEST_ID_LEN) return false;
    out->category = manifest.getCategory();
    out->identifierLength = static_cast<uint16_t>(id.size());
    if (!id.empty()) std::memcpy(out->identifier, id.data(), id.size());
    return true;
}

} // namespace akvela
