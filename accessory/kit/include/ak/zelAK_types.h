/*
 * Records of the accessory-kit C interface. All are little-endian; text fields are 8-bit and
 * NUL-padded. Records without pointers have the same layout on every host; records holding
 * pointers keep their field order with the host's pointer width, and their device (32-bit)
 * offsets are asserted when this header is compiled for a 32-bit target.
 */
#ifndef AK_ZELAK_TYPES_H
#define AK_ZELAK_TYPES_H

#include <ak/ak_os.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

/* ---- Limits ---------------------------------------------------------------------------- */

#define ZELAK_MAX_TX_LEN 4096             /* largest data block, firmware segment or chunk */
#define ZELAK_PEER_NAME_LEN 16
#define ZELAK_PEER_SERIAL_LEN 20
#define ZELAK_PEER_TYPE_LEN 22
#define ZELAK_MAX_TRANSPORTS 4
#define ZELAK_MAX_FEATURE_PROPERTIES 8
#define ZELAK_FW_NAME_LEN 16
#define ZELAK_FW_LOCALE_LEN 8
#define ZELAK_FW_MAX_COMPONENTS 16
#define ZELAK_FW_PREFERENCES_LEN 258
#define ZELAK_MANIFEST_ID_LEN 16
#define ZELAK_METADATA_LEN 128
#define ZELAK_MANIFEST_OPTIONS_LEN 16
#define ZELAK_CHECKSUM_LEN 32
#define ZELAK_MAX_MANIFEST_ENTRIES 10     /* entries one send-manifest request may carry */
#define ZELAK_MAX_CUSTOM_COMMAND_LEN 255  /* the service passes command lengths on in 8 bits */

/* ---- Peer states and statuses ---------------------------------------------------------- */

#define ZELAK_PEER_STATE_REMOVED 0
#define ZELAK_PEER_STATE_AVAILABLE 1
#define ZELAK_PEER_STATE_DISCONNECTED 2
#define ZELAK_PEER_STATE_CONNECTING 3
#define ZELAK_PEER_STATE_CONNECTED 4

/* Status passed with the peer-state callbacks that report the peers dropped when the
 * connection to the accessory service is lost. */
#define ZELAK_PEER_STATUS_SERVICE_LOST 3

/* Client states (zelAK_client_t.state). */
#define ZELAK_CLIENT_STATE_RECONNECTING 1
#define ZELAK_CLIENT_STATE_FAILED 2
#define ZELAK_CLIENT_STATE_READY 3

/* Result codes of the zelAK_client_* calls. */
#define ZELAK_RESULT_OK 0
#define ZELAK_RESULT_NOT_READY 1
#define ZELAK_RESULT_INVALID 2
#define ZELAK_RESULT_PROXY_FAILED 3

typedef struct zelAK_client zelAK_client_t;

/* ---- Firmware -------------------------------------------------------------------------- */

typedef struct zelAK_firmwareComponent {
    char name[ZELAK_FW_NAME_LEN]; /* at most 15 characters */
    int32_t version;
    uint8_t reserved[72];
} zelAK_firmwareComponent_t;

typedef struct zelAK_firmwareInfo {
    int32_t version;
    char name[ZELAK_FW_NAME_LEN];     /* at most 15 characters */
    char locale[ZELAK_FW_LOCALE_LEN]; /* at most 7 characters */
    zelAK_firmwareComponent_t components[ZELAK_FW_MAX_COMPONENTS];
    uint8_t componentCount;           /* at most 16 */
    uint8_t reserved[3];
} zelAK_firmwareInfo_t;

/* Stored and returned unchanged. */
typedef struct zelAK_firmwarePreferences {
    uint8_t bytes[ZELAK_FW_PREFERENCES_LEN];
} zelAK_firmwarePreferences_t;

/* ---- Peer record ----------------------------------------------------------------------- */

typedef struct zelAK_featureProperty {
    int32_t key;
    int32_t value;
} zelAK_featureProperty_t;

/*
 * One accessory known to a client. A pointer to a registered record is the peer handle; it is
 * valid only while the record is in the registry (see zelAK_client_getPeer).
 */
typedef struct zelAK_peer {
    uint8_t valid;                /* 1 while in use, 0 while being removed */
    zelAK_client_t* client;       /* owning client */
    uint16_t id;                  /* the accessory's deviceId */
    int32_t state;                /* ZELAK_PEER_STATE_* */
    char name[ZELAK_PEER_NAME_LEN];
    char serialNumber[ZELAK_PEER_SERIAL_LEN];
    char deviceType[ZELAK_PEER_TYPE_LEN];
    uint16_t transportCount;      /* at most 4 */
    int32_t transports[ZELAK_MAX_TRANSPORTS];
    int32_t product;
    int32_t attributes;
    int32_t features;
    zelAK_featureProperty_t featureProperties[ZELAK_MAX_FEATURE_PROPERTIES];
    uint16_t transactionLimit;    /* at most 4096 */
    uint8_t connected;
    zelAK_firmwareInfo_t* firmwareInformation;            /* owned by the peer */
    zelAK_firmwarePreferences_t* firmwarePreferences;     /* owned by the peer */
} zelAK_peer_t;

/* ---- Discovery ------------------------------------------------------------------------- */

typedef struct zelAK_discoveredPeer {
    int32_t productId;
    char name[31];                /* cut to 31 bytes, not necessarily terminated */
    char uuid[40];                /* cut to 40 bytes, not necessarily terminated */
    int32_t beaconType;
    uint8_t advertisementLength;  /* bytes used in advertisement[] */
    /* Beacon type 1: product data (at most 23 bytes). Other types: [0] is the app id (0xFF
     * when none), then at most 22 bytes of app data. */
    uint8_t advertisement[23];
    int16_t rssi;
} zelAK_discoveredPeer_t;

#define ZELAK_FILTER_APP_ID 1
#define ZELAK_FILTER_PRODUCT_CATEGORY 2

typedef struct zelAK_discoveryFilter {
    int32_t type;                 /* ZELAK_FILTER_*; other types are ignored */
    uint16_t value;
} zelAK_discoveryFilter_t;

/* ---- Data blocks ----------------------------------------------------------------------- */

typedef struct zelAK_data {
    zelAK_peer_t* peer;
    int32_t blockValue;
    uint16_t length;              /* at most 4096 */
    const uint8_t* bytes;
    int32_t flag;                 /* non-zero asks the service for its second write flag */
} zelAK_data_t;

/* Firmware segment descriptor. */
typedef struct zelAK_segment {
    char name[92];                /* NUL-terminated */
    int32_t length;
} zelAK_segment_t;

/* ---- Bulk data ------------------------------------------------------------------------- */

typedef struct zelAK_manifest {
    int32_t category;
    uint16_t identifierLength;    /* at most 16 */
    uint8_t identifier[ZELAK_MANIFEST_ID_LEN];
    uint16_t reserved;            /* always 0 from the service side */
} zelAK_manifest_t;

typedef struct zelAK_metadata {
    uint16_t length;              /* at most 128 */
    uint8_t bytes[ZELAK_METADATA_LEN];
} zelAK_metadata_t;

typedef struct zelAK_manifestEntry {
    zelAK_manifest_t manifest;
    zelAK_metadata_t metadata;    /* the entry's category-specific data */
} zelAK_manifestEntry_t;

typedef struct zelAK_manifestOptions {
    uint16_t length;              /* at most 16 */
    uint8_t bytes[ZELAK_MANIFEST_OPTIONS_LEN];
} zelAK_manifestOptions_t;

typedef struct zelAK_checksum {
    uint16_t length;              /* at most 32 */
    uint8_t bytes[ZELAK_CHECKSUM_LEN];
} zelAK_checksum_t;

typedef struct zelAK_manifestList {
    uint8_t count;
    const zelAK_manifestEntry_t* entries;
} zelAK_manifestList_t;

typedef struct zelAK_bulkData {
    zelAK_manifest_t manifest;
    int32_t second;               /* second number of the service's data-received report */
    int32_t first;                /* its first number */
    int32_t length;               /* bytes at data */
    zelAK_metadata_t metadata;
    const uint8_t* data;
} zelAK_bulkData_t;

/* ---- Callbacks ------------------------------------------------------------------------- */

/*
 * The application's callbacks. Every callback gets the client and the user context given to
 * zelAK_client_init first; a null entry is skipped. They run on binder threads (or the
 * recovery timer's thread) without any kit lock held, so they may call the API. Pointers they
 * receive are valid only during the call.
 */
typedef struct zelAK_clientCallbacks {
    void (*clientStateChanged)(zelAK_client_t* client, void* user, int state);
    void (*peerStateChanged)(zelAK_client_t* client, void* user, int status, zelAK_peer_t* peer,
                             int state);
    void (*dataReceived)(zelAK_client_t* client, void* user, const zelAK_data_t* data);
    void (*dataSent)(zelAK_client_t* client, void* user, int status, int context);
    void (*firmwareInformationReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                        const zelAK_firmwareInfo_t* info);
    void (*firmwareComponentUpdateSent)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                        int status, int context);
    void (*firmwareUpdateConfirmed)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    bool confirmed);
    void (*firmwareCommitConfirmed)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    bool confirmed);
    void (*firmwarePreferencesReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                        const zelAK_firmwarePreferences_t* preferences,
                                        int status);
    void (*peerDiscovered)(zelAK_client_t* client, void* user,
                           const zelAK_discoveredPeer_t* peer);
    void (*customCommandSent)(zelAK_client_t* client, void* user, zelAK_peer_t* peer, int status,
                              int context);
    void (*customCommandReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                  uint16_t type, uint8_t length, const uint8_t* bytes);
    void (*bdsManifestRequested)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                 int value, const zelAK_manifestOptions_t* options);
    void (*bdsBulkDataRequested)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                 const zelAK_manifest_t* manifest, uint16_t value, bool flag);
    void (*bdsChunkSent)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                         const zelAK_manifest_t* manifest, int number, int status);
    void (*bdsTransferCompleted)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                 const zelAK_manifest_t* manifest, int status,
                                 const zelAK_checksum_t* checksum);
    void (*bdcManifestReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                const zelAK_manifestList_t* manifests);
    void (*bdcTransferStateChanged)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    const zelAK_manifest_t* manifest, int state);
    void (*bdcBulkDataReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                const zelAK_bulkData_t* data);
    void (*bdcBulkDataNotified)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                const zelAK_manifest_t* manifest);
} zelAK_clientCallbacks_t;

struct AKClientProxy;

/* A client of the accessory service, allocated by zelAK_client_init. */
struct zelAK_client {
    int32_t state;                          /* ZELAK_CLIENT_STATE_* */
    zelAK_clientCallbacks_t callbacks;      /* copied at init */
    struct AKClientProxy* proxy;
    void* userContext;
    OSList_t pendingDataSends;
    OSList_t pendingFirmwareUpdates;
    OSList_t pendingCustomCommands;
};

/* ---- Layout checks --------------------------------------------------------------------- */

#define AK_CHECK_OFFSET(type, field, off) \
    AK_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " at " #off)
#define AK_CHECK_SIZE(type, size) AK_STATIC_ASSERT(sizeof(type) == (size), #type " is " #size)

AK_CHECK_SIZE(zelAK_firmwareComponent_t, 92);
AK_CHECK_OFFSET(zelAK_firmwareComponent_t, version, 16);
AK_CHECK_SIZE(zelAK_firmwareInfo_t, 1504);
AK_CHECK_OFFSET(zelAK_firmwareInfo_t, name, 4);
AK_CHECK_OFFSET(zelAK_firmwareInfo_t, locale, 20);
AK_CHECK_OFFSET(zelAK_firmwareInfo_t, components, 28);
AK_CHECK_OFFSET(zelAK_firmwareInfo_t, componentCount, 1500);
AK_CHECK_SIZE(zelAK_firmwarePreferences_t, 258);
AK_CHECK_SIZE(zelAK_featureProperty_t, 8);

AK_CHECK_SIZE(zelAK_discoveredPeer_t, 108);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, name, 4);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, uuid, 35);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, beaconType, 76);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, advertisementLength, 80);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, advertisement, 81);
AK_CHECK_OFFSET(zelAK_discoveredPeer_t, rssi, 104);
AK_CHECK_SIZE(zelAK_discoveryFilter_t, 8);
AK_CHECK_OFFSET(zelAK_discoveryFilter_t, value, 4);
AK_CHECK_SIZE(zelAK_segment_t, 96);
AK_CHECK_OFFSET(zelAK_segment_t, length, 92);

AK_CHECK_SIZE(zelAK_manifest_t, 24);
AK_CHECK_OFFSET(zelAK_manifest_t, identifierLength, 4);
AK_CHECK_OFFSET(zelAK_manifest_t, identifier, 6);
AK_CHECK_OFFSET(zelAK_manifest_t, reserved, 22);
AK_CHECK_SIZE(zelAK_metadata_t, 130);
AK_CHECK_OFFSET(zelAK_metadata_t, bytes, 2);
AK_CHECK_SIZE(zelAK_manifestEntry_t, 156);
AK_CHECK_OFFSET(zelAK_manifestEntry_t, metadata, 24);
AK_CHECK_SIZE(zelAK_manifestOptions_t, 18);
AK_CHECK_SIZE(zelAK_checksum_t, 34);
AK_CHECK_OFFSET(zelAK_bulkData_t, second, 24);
AK_CHECK_OFFSET(zelAK_bulkData_t, first, 28);
AK_CHECK_OFFSET(zelAK_bulkData_t, length, 32);
AK_CHECK_OFFSET(zelAK_bulkData_t, metadata, 36);
AK_CHECK_OFFSET(zelAK_bulkData_t, data, 168);

/* Pointer-free prefixes hold on every host; the rest follows the pointer width. */
AK_CHECK_OFFSET(zelAK_data_t, blockValue, sizeof(void*));
AK_STATIC_ASSERT(sizeof(zelAK_clientCallbacks_t) == 20 * sizeof(void (*)(void)),
                 "the callback table is 20 function pointers");

#if AK_ILP32
AK_CHECK_SIZE(zelAK_peer_t, 180);
AK_CHECK_OFFSET(zelAK_peer_t, client, 4);
AK_CHECK_OFFSET(zelAK_peer_t, id, 8);
AK_CHECK_OFFSET(zelAK_peer_t, state, 12);
AK_CHECK_OFFSET(zelAK_peer_t, name, 16);
AK_CHECK_OFFSET(zelAK_peer_t, serialNumber, 32);
AK_CHECK_OFFSET(zelAK_peer_t, deviceType, 52);
AK_CHECK_OFFSET(zelAK_peer_t, transportCount, 74);
AK_CHECK_OFFSET(zelAK_peer_t, transports, 76);
AK_CHECK_OFFSET(zelAK_peer_t, product, 92);
AK_CHECK_OFFSET(zelAK_peer_t, attributes, 96);
AK_CHECK_OFFSET(zelAK_peer_t, features, 100);
AK_CHECK_OFFSET(zelAK_peer_t, featureProperties, 104);
AK_CHECK_OFFSET(zelAK_peer_t, transactionLimit, 168);
AK_CHECK_OFFSET(zelAK_peer_t, connected, 170);
AK_CHECK_OFFSET(zelAK_peer_t, firmwareInformation, 172);
AK_CHECK_OFFSET(zelAK_peer_t, firmwarePreferences, 176);

AK_CHECK_SIZE(zelAK_data_t, 20);
AK_CHECK_OFFSET(zelAK_data_t, length, 8);
AK_CHECK_OFFSET(zelAK_data_t, bytes, 12);
AK_CHECK_OFFSET(zelAK_data_t, flag, 16);

AK_CHECK_SIZE(zelAK_manifestList_t, 8);
AK_CHECK_OFFSET(zelAK_manifestList_t, entries, 4);
AK_CHECK_SIZE(zelAK_bulkData_t, 172);

AK_CHECK_SIZE(zelAK_clientCallbacks_t, 80);
AK_CHECK_SIZE(zelAK_client_t, 104);
AK_CHECK_OFFSET(zelAK_client_t, callbacks, 4);
AK_CHECK_OFFSET(zelAK_client_t, proxy, 84);
AK_CHECK_OFFSET(zelAK_client_t, userContext, 88);
AK_CHECK_OFFSET(zelAK_client_t, pendingDataSends, 92);
AK_CHECK_OFFSET(zelAK_client_t, pendingFirmwareUpdates, 96);
AK_CHECK_OFFSET(zelAK_client_t, pendingCustomCommands, 100);
#endif

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* AK_ZELAK_TYPES_H */
