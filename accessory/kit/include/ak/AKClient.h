/*
 * The older accessory-kit client interface. Most calls forward to zelAK_client_*; only one
 * client per process can receive callbacks through the legacy table, and it receives only the
 * client, peer, data and firmware events.
 */
#ifndef AK_AKCLIENT_H
#define AK_AKCLIENT_H

#include <ak/zelAK_client.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

/* A data block with its bytes in line, as the legacy callbacks receive it and AKClient_SendData
 * takes it. */
typedef struct AKClient_data {
    zelAK_peer_t* peer;
    int32_t blockValue;
    uint16_t length;
    uint8_t data[];
} AKClient_data_t;

/* Ten entries; 1 and 2 are not used. The others get the arguments of the matching
 * zelAK_clientCallbacks_t entry. */
typedef struct AKClient_callbacks {
    void (*clientStateChanged)(zelAK_client_t* client, void* user, int state);
    void (*unused1)(void);
    void (*unused2)(void);
    void (*peerStateChanged)(zelAK_client_t* client, void* user, int status, zelAK_peer_t* peer,
                             int state);
    void (*dataReceived)(zelAK_client_t* client, void* user, const AKClient_data_t* data);
    void (*dataSent)(zelAK_client_t* client, void* user, int status, int context);
    void (*firmwareInformationReceived)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                        const zelAK_firmwareInfo_t* info);
    void (*firmwareComponentUpdateSent)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                        int status, int context);
    void (*firmwareUpdateConfirmed)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    bool confirmed);
    void (*firmwareCommitConfirmed)(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    bool confirmed);
} AKClient_callbacks_t;

/* Without a table: a client without callbacks, any number of times. With one: the table is
 * copied, and null comes back while another client with a table exists. */
zelAK_client_t* AKClient_Init(const AKClient_callbacks_t* callbacks, void* userContext);
/* Deinitialises the client; the legacy table goes with the client that registered it. */
void AKClient_Deinit(zelAK_client_t* client);
uint8_t AKClient_GetPeers(zelAK_client_t* client, zelAK_peer_t** array, uint8_t capacity);
int AKClient_Connect(zelAK_client_t* client, zelAK_peer_t* peer);
int AKClient_Disconnect(zelAK_client_t* client, zelAK_peer_t* peer);
/* Sends the block in line in data; the legacy record has no flag, so none is asked for. */
int AKClient_SendData(zelAK_client_t* client, const AKClient_data_t* data, int context);
int AKClient_GetFirmwareInformation(zelAK_client_t* client, zelAK_peer_t* peer);
int AKClient_StartFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer, const char* name,
                                 int value);
int AKClient_StartFirmwareUpdateWithSignature(zelAK_client_t* client, zelAK_peer_t* peer,
                                              const char* name, int value,
                                              const char* signature);
int AKClient_UpdateFirmwareComponent(zelAK_client_t* client, zelAK_peer_t* peer,
                                     const uint8_t* bytes, uint32_t length, int value,
                                     int context);
int AKClient_CommitFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer,
                                  const zelAK_firmwareInfo_t* info, int value);
int AKClient_DeviceAvailable(zelAK_client_t* client, const void* record, int value,
                             const uint8_t* bytes, uint32_t length);
/* Do nothing and return 1. */
int AKClient_StartDiscovery(void);
int AKClient_StopDiscovery(void);

/* The adapter table's entries, which hand events to the legacy table. */
void zelAK_clientStateChanged(zelAK_client_t* client, void* user, int state);
void zelAK_peerStateChanged(zelAK_client_t* client, void* user, int status, zelAK_peer_t* peer,
                            int state);
void zelAK_dataReceived(zelAK_client_t* client, void* user, const zelAK_data_t* data);
void zelAK_dataSent(zelAK_client_t* client, void* user, int status, int context);
void zelAK_peerFirmwareInformationChanged(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                          const zelAK_firmwareInfo_t* info);
void zelAK_componentUpdateSent(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                               int status, int context);
void zelAK_componentUpdateConfirmed(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                    bool confirmed);
void zelAK_firmwareCommitConfirmed(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                   bool confirmed);

AK_CHECK_OFFSET(AKClient_data_t, blockValue, sizeof(void*));
#if AK_ILP32
AK_CHECK_OFFSET(AKClient_data_t, length, 8);
AK_CHECK_OFFSET(AKClient_data_t, data, 10);
AK_CHECK_SIZE(AKClient_callbacks_t, 40);
#endif

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* AK_AKCLIENT_H */
