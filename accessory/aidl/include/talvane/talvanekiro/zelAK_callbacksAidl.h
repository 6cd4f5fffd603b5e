/*
 * Tables of plain function pointers through which TalvaneMobileAccessoryManager hands the
 * mobile-accessory service's callbacks to its user (the accessory-kit adapter).
 *
 * Ownership: a table belongs to whoever registers it and must outlive every callback that can
 * still arrive; the manager keeps the pointer, never a copy, and never clears it. Every entry must
 * be set, since entries are called without a check. Entries run on a binder pool thread of the
 * registering process, so that process must have started the binder thread pool.
 *
 * In C++ the record arguments are const references to the talvane::talvanekiro records and the
 * byte and manifest lists const references to std::vector. A C translation unit sees the same
 * tables with those arguments as opaque pointers (a reference and a pointer share one ABI), so the
 * tables can be declared, stored and passed through C code, though only C++ can read the records.
 */
#ifndef TALVANE_TALVANEKIRO_ZELAK_CALLBACKSAIDL_H
#define TALVANE_TALVANEKIRO_ZELAK_CALLBACKSAIDL_H

#ifdef __cplusplus

#include <cstdint>
#include <vector>

namespace talvane {
namespace talvanekiro {
class Accessory;
class BulkDataManifest;
class DiscoveredAccessory;
class FirmwareInformation;
}  // namespace talvanekiro
}  // namespace talvane

typedef const talvane::talvanekiro::Accessory& zelAK_aidlAccessoryRef;
typedef const talvane::talvanekiro::DiscoveredAccessory& zelAK_aidlDiscoveredAccessoryRef;
typedef const talvane::talvanekiro::FirmwareInformation& zelAK_aidlFirmwareInformationRef;
typedef const talvane::talvanekiro::BulkDataManifest& zelAK_aidlManifestRef;
typedef const std::vector<talvane::talvanekiro::BulkDataManifest>& zelAK_aidlManifestListRef;
typedef const std::vector<uint8_t>& zelAK_aidlBytesRef;

#else

#include <stdbool.h>
#include <stdint.h>

typedef const struct zelAK_aidlAccessory* zelAK_aidlAccessoryRef;
typedef const struct zelAK_aidlDiscoveredAccessory* zelAK_aidlDiscoveredAccessoryRef;
typedef const struct zelAK_aidlFirmwareInformation* zelAK_aidlFirmwareInformationRef;
typedef const struct zelAK_aidlManifest* zelAK_aidlManifestRef;
typedef const struct zelAK_aidlManifestList* zelAK_aidlManifestListRef;
typedef const struct zelAK_aidlBytes* zelAK_aidlBytesRef;

#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

/* IKiroCallback: connection, accessory state, data blocks and custom messages. */
typedef struct zelAK_clientCallbacksAidl {
    /* 0: service connection changed; state is SERVICE_DISCONNECTED (0) or SERVICE_CONNECTED (1). */
    void (*client_state_changed_cb)(int state);
    /* 1: accessory state changed; state is one of DEVICE_STATE_*. */
    void (*peer_state_changed_cb)(zelAK_aidlAccessoryRef accessory, int state, int status);
    /* 2: a data block arrived from the accessory. */
    void (*data_received_cb)(zelAK_aidlAccessoryRef accessory, int blockValue, zelAK_aidlBytesRef data);
    /* 3: a block given to writeData was sent; tag is the one writeData returned. */
    void (*data_sent_cb)(zelAK_aidlAccessoryRef accessory, int status, int tag);
    /* 4: a custom message arrived from the accessory. */
    void (*message_received_cb)(zelAK_aidlAccessoryRef accessory, int messageType, zelAK_aidlBytesRef payload);
    /* 5: a message given to sendMessage was sent; tag is the one sendMessage returned. */
    void (*message_sent_cb)(zelAK_aidlAccessoryRef accessory, int status, int tag);
} zelAK_clientCallbacksAidl_t;

/* IAccessoryDiscoveryCallback: discovery results. */
typedef struct zelAK_discoveryCallbacksAidl {
    /* 0: a scan saw an accessory. */
    void (*peer_found_cb)(zelAK_aidlDiscoveredAccessoryRef accessory);
} zelAK_discoveryCallbacksAidl_t;

/* IKiroDfuCallback: firmware update. */
typedef struct zelAK_dfuCallbacksAidl {
    /* 0: the answer to GetFirmwareInformation. */
    void (*fw_info_received_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlFirmwareInformationRef info);
    /* 1: a segment given to UpdateComponentSegment was sent; tag is the one it returned. */
    void (*fw_component_update_sent_cb)(zelAK_aidlAccessoryRef accessory, int status, int tag);
    /* 2: the accessory confirmed (or refused) the component update. */
    void (*fw_component_update_confirmed_cb)(zelAK_aidlAccessoryRef accessory, bool confirmed);
    /* 3: the accessory confirmed (or refused) the firmware commit. */
    void (*fw_commit_confirmed_cb)(zelAK_aidlAccessoryRef accessory, bool confirmed);
} zelAK_dfuCallbacksAidl_t;

/* IKiroBulkDataClientCallback: bulk data received from an accessory. */
typedef struct zelAK_bulkDataClientCallbacksAidl {
    /* 0: the accessory's manifest list, the answer to getBulkDataManifest. */
    void (*manifest_received_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestListRef manifests);
    /* 1: a transfer changed state; state is one of BULK_TRANSFER_STATUS_*. */
    void (*transfer_state_changed_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest, int state);
    /* 2: a block of a transfer arrived. */
    void (*data_received_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest, int firstNumber,
                             int secondNumber, zelAK_aidlBytesRef data, zelAK_aidlBytesRef metadata);
    /* 3: the accessory has data for this manifest entry. */
    void (*data_available_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest);
} zelAK_bulkDataClientCallbacksAidl_t;

/* IKiroBulkDataServerCallback: bulk data sent to an accessory. */
typedef struct zelAK_bulkDataServerCallbacksAidl {
    /* 0: the accessory asked for the data of a manifest entry. */
    void (*transfer_requested_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest,
                                  int requestValue, bool requestFlag);
    /* 1: a block given to sendBulkDataBlock was sent. */
    void (*block_sent_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest, int number,
                          int status);
    /* 2: the transfer ended; status is one of BULK_TRANSFER_STATUS_*. */
    void (*transfer_completed_cb)(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest, int status,
                                  zelAK_aidlBytesRef checksum);
    /* 3: the accessory asked for this side's manifest; answer with sendBulkDataManifest. */
    void (*manifest_requested_cb)(zelAK_aidlAccessoryRef accessory, int manifestValue,
                                  zelAK_aidlBytesRef manifestOptions);
} zelAK_bulkDataServerCallbacksAidl_t;

#pragma GCC visibility pop

#endif /* TALVANE_TALVANEKIRO_ZELAK_CALLBACKSAIDL_H */
