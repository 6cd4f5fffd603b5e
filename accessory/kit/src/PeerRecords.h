// The kit's C records built from the service's records.
#pragma once

#include <ak/zelAK_types.h>

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/DiscoveredAccessory.h>
#include <talvane/talvanekiro/FirmwareInformation.h>

namespace akvela {

// A peer record from the accessory's live accessors (six service calls); no device type,
// transports, feature properties or firmware information.
void buildPeerRecord(const talvane::talvanekiro::Accessory& accessory, int32_t state,
                     zelAK_peer_t* out);
// Zeroed first; names cut to 15 bytes, at most 16 components.
void buildFirmwareRecord(const talvane::talvanekiro::FirmwareInformation& info,
                         zelAK_firmwareInfo_t* out);
// Names cut to their fields; advertisement bytes beyond what the record holds are cut too.
void buildDiscoveredRecord(const talvane::talvanekiro::DiscoveredAccessory& accessory,
                           zelAK_discoveredPeer_t* out);
// False when the identifier does not fit the record's 16 bytes.
bool buildManifestRecord(const talvane::talvanekiro::BulkDataManifest& manifest,
                         zelAK_manifest_t* out);

} // namespace akvela
