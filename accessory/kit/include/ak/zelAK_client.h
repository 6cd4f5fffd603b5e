/*
 * The accessory-kit client interface.
 *
 * Calls that take a client return ZELAK_RESULT_NOT_READY (1) for a null client or one whose
 * state is not ready, ZELAK_RESULT_INVALID (2) for a bad argument or a peer handle that is not
 * registered, ZELAK_RESULT_PROXY_FAILED (3) when the request could not be carried out, and
 * otherwise 0 or the service's own STATUS_* result. Each call holds the framework mutex for
 * its whole duration, service call included, so calls are serialised across the process.
 * Events arrive later through the callbacks of zelAK_clientCallbacks_t.
 */
#ifndef AK_ZELAK_CLIENT_H
#define AK_ZELAK_CLIENT_H

#include <ak/zelAK_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

/* ---- Lifecycle ------------------------------------------------------------------------- */

/* Registers with the accessory service and fills the peer registry. callbacks may be null;
 * the table is copied. Null on failure. Takes about a second: the service is given time to
 * settle before registering. The host process must run a binder thread pool for events. */
zelAK_client_t* zelAK_client_init(const zelAK_clientCallbacks_t* callbacks, void* userContext);
/* Drops the client's pending contexts and peers and frees it. Null is ignored. The service
 * registration stays. Returns once no callback for the client runs on another thread, so the
 * user context may be released then; it may be called from one of the client's callbacks. */
void zelAK_client_deinit(zelAK_client_t* client);
/* Largest data block zelAK_client_sendData takes: 4096. */
uint16_t zelAK_client_getMaxTxLen(void);

/* ---- Peers ----------------------------------------------------------------------------- */

/* Number of accessories the service lists (8 bits); 0 on failure. */
uint8_t zelAK_client_getPeerCount(zelAK_client_t* client);
/* Registers every accessory the service lists and writes up to capacity handles to array
 * (which may be null with capacity 0). The number of handles written. */
uint8_t zelAK_client_getPeers(zelAK_client_t* client, zelAK_peer_t** array, uint8_t capacity);
/* As zelAK_client_getPeers over at most 16 peers, keeping those of the given product. */
uint8_t zelAK_client_getPeersWithProductType(zelAK_client_t* client, zelAK_peer_t** array,
                                             uint8_t capacity, int32_t product);
/* peer when that record is registered, else null. Takes no lock. */
zelAK_peer_t* zelAK_client_getPeer(zelAK_peer_t* peer);
/* Sets the peer to connecting, then asks the service to connect it. */
int zelAK_client_connect(zelAK_client_t* client, zelAK_peer_t* peer);
int zelAK_client_disconnect(zelAK_client_t* client, zelAK_peer_t* peer);
/* The peer the service knows under a transport address (at most 40 characters are sent),
 * registered on first sight; null when the service knows none. */
zelAK_peer_t* zelAK_client_getDiscoveredPeer(zelAK_client_t* client, const char* address);

/* ---- Data and custom commands ---------------------------------------------------------- */

/* Sends one block of at most 4096 bytes; context comes back with the data-sent callback. */
int zelAK_client_sendData(zelAK_client_t* client, const zelAK_data_t* data, int context);
int zelAK_client_customCommandSubscribe(zelAK_client_t* client, int type);
int zelAK_client_customCommandUnsubscribe(zelAK_client_t* client, int type);
/* Sends a custom command of at most 255 bytes; context comes back with the command-sent
 * callback. flag is not used. */
int zelAK_client_customCommandSendCommand(zelAK_client_t* client, zelAK_peer_t* peer, int type,
                                          uint32_t length, const uint8_t* bytes, int flag,
                                          int context);

/* ---- Firmware update ------------------------------------------------------------------- */

int zelAK_client_getFirmwareInformation(zelAK_client_t* client, zelAK_peer_t* peer);
/* name: at most 15 characters are sent; signature (may be null): at most 64. */
int zelAK_client_startFirmwareUpdateWithSignature(zelAK_client_t* client, zelAK_peer_t* peer,
                                                  const char* name, int value,
                                                  const char* signature);
int zelAK_client_updateFirmwareComponent(zelAK_client_t* client, zelAK_peer_t* peer,
                                         uint32_t length, const uint8_t* bytes, int value,
                                         int context);
int zelAK_client_commitFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer,
                                      const zelAK_firmwareInfo_t* info, int value);
/* Not supported by the service: 3 once the arguments pass. */
int zelAK_client_getFirmwareUpdatePreferences(zelAK_client_t* client, zelAK_peer_t* peer,
                                              const zelAK_firmwareInfo_t* info,
                                              const uint8_t* preferences, uint32_t length);
/* Not supported by the service: 3 once the arguments pass. */
int zelAK_client_updateFirmwareComponentSegment(zelAK_client_t* client, zelAK_peer_t* peer,
                                                const zelAK_segment_t* segment,
                                                const uint8_t* bytes);

/* ---- Discovery ------------------------------------------------------------------------- */

/* count filters (at most 512; none means all accessories). */
int zelAK_client_startDiscovery(zelAK_client_t* client, uint32_t count,
                                const zelAK_discoveryFilter_t* filters);
int zelAK_client_stopDiscovery(zelAK_client_t* client);

/* ---- Bulk data, server side ------------------------------------------------------------ */

int zelAK_client_bulkDataServerAddManifestEntry(zelAK_client_t* client,
                                                const zelAK_manifest_t* manifest,
                                                const zelAK_metadata_t* metadata);
int zelAK_client_bulkDataServerRemoveManifestEntry(zelAK_client_t* client,
                                                   const zelAK_manifest_t* manifest);
/* At most 10 entries. */
int zelAK_client_bulkDataServerSendManifestEntries(zelAK_client_t* client, zelAK_peer_t* peer,
                                                   int value, uint32_t count,
                                                   const zelAK_manifestEntry_t* entries);
int zelAK_client_bulkDataServerStartTransfer(zelAK_client_t* client, zelAK_peer_t* peer,
                                             const zelAK_manifest_t* manifest, int value,
                                             uint32_t blockSize,
                                             const zelAK_metadata_t* metadata);
int zelAK_client_bulkDataServerTransferChunk(zelAK_client_t* client, zelAK_peer_t* peer,
                                             uint32_t size, const uint8_t* bytes);
int zelAK_client_bulkDataServerNotifyBulkData(zelAK_client_t* client, zelAK_peer_t* peer,
                                              const zelAK_manifest_t* manifest);

/* ---- Bulk data, client side ------------------------------------------------------------ */

int zelAK_client_bulkDataClientGetManifest(zelAK_client_t* client, zelAK_peer_t* peer,
                                           int value, const zelAK_manifestOptions_t* options);
int zelAK_client_bulkDataClientRequestTransfer(zelAK_client_t* client, zelAK_peer_t* peer,
                                               const zelAK_manifest_t* manifest, int value,
                                               int flag);
int zelAK_client_bulkDataClientCompleteTransfer(zelAK_client_t* client, zelAK_peer_t* peer,
                                                const zelAK_manifest_t* manifest,
                                                const zelAK_checksum_t* checksum);
/* A peer that is not registered gives 1 here. */
int zelAK_client_bulkDataClientStopTransfer(zelAK_client_t* client, zelAK_peer_t* peer);

/* ---- Other ----------------------------------------------------------------------------- */

/* Not supported by the service: 3 once the arguments pass. */
int zelAK_client_peerAvailable(zelAK_client_t* client, int value, const void* record,
                               uint32_t length, const uint8_t* bytes);

/* ---- Peer registry (callers hold the framework mutex) ---------------------------------- */

/* A zeroed, valid peer with its two blocks; null when an allocation fails. */
zelAK_peer_t* zelAK_peer_init(uint16_t id, zelAK_client_t* client);
/* Frees the peer and its blocks. Null is ignored. */
void zelAK_peer_deinit(zelAK_peer_t* peer);
/* Copies the descriptive fields of source into a registered peer (id, state, owner and valid
 * flag stay); an unregistered peer is ignored. */
void zelAK_updatePeer(zelAK_peer_t* peer, const zelAK_peer_t* source);
void zelAK_setPeerState(zelAK_peer_t* peer, int32_t state);
void zelAK_setPeerFirmwareInformation(zelAK_peer_t* peer, const zelAK_firmwareInfo_t* info);
void zelAK_setPeerFirmwarePreferences(zelAK_peer_t* peer,
                                      const zelAK_firmwarePreferences_t* preferences);

/* ---- Peer accessors -------------------------------------------------------------------- */

/* Each takes the framework mutex and copies one field: 0 on success, 1 for a peer that is not
 * registered (the output is left alone), 2 for a null output pointer. */
int zelAK_getPeerId(zelAK_peer_t* peer, uint16_t* id);
int zelAK_getPeerState(zelAK_peer_t* peer, int32_t* state);
/* name: 16 bytes; serial: 20; type: 22. Always NUL-terminated. */
int zelAK_getPeerName(zelAK_peer_t* peer, char* name);
int zelAK_getPeerSerialNumber(zelAK_peer_t* peer, char* serialNumber);
int zelAK_getPeerType(zelAK_peer_t* peer, char* deviceType);
int zelAK_getPeerProduct(zelAK_peer_t* peer, int32_t* product);
int zelAK_getPeerAttributes(zelAK_peer_t* peer, int32_t* attributes);
int zelAK_getPeerFeatures(zelAK_peer_t* peer, int32_t* features);
/* property->key in, property->value out: the first pair with that key; 1 when none has it. */
int zelAK_getPeerFeatureProperties(zelAK_peer_t* peer, zelAK_featureProperty_t* property);
int zelAK_getPeerTransactionLimit(zelAK_peer_t* peer, uint16_t* limit);
int zelAK_getPeerFirmwareInformation(zelAK_peer_t* peer, zelAK_firmwareInfo_t* info);
int zelAK_getPeerFirmwarePreferences(zelAK_peer_t* peer,
                                     zelAK_firmwarePreferences_t* preferences);
/* transports must hold 4 entries. */
int zelAK_getPeerTransports(zelAK_peer_t* peer, uint16_t* count, int32_t* transports);

/* Older names of the accessors above. */
int AKPeer_GetState(zelAK_peer_t* peer, int32_t* state);
int AKPeer_GetName(zelAK_peer_t* peer, char* name);
int AKPeer_GetSerialNumber(zelAK_peer_t* peer, char* serialNumber);
int AKPeer_GetDeviceType(zelAK_peer_t* peer, char* deviceType);
int AKPeer_GetProduct(zelAK_peer_t* peer, int32_t* product);
int AKPeer_GetAttributes(zelAK_peer_t* peer, int32_t* attributes);
int AKPeer_GetFeatures(zelAK_peer_t* peer, int32_t* features);
int AKPeer_GetFeatureProperties(zelAK_peer_t* peer, zelAK_featureProperty_t* property);
int AKPeer_GetTransactionLimit(zelAK_peer_t* peer, uint16_t* limit);
int AKPeer_GetFirmwareInformation(zelAK_peer_t* peer, zelAK_firmwareInfo_t* info);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* AK_ZELAK_CLIENT_H */
