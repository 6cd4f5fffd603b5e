/*
 * The client proxy: turns accessory-kit requests into calls on the accessory service's client
 * manager, and the service's reports into events for AKClientProxy_Received.
 */
#ifndef AK_AKCLIENTPROXY_H
#define AK_AKCLIENTPROXY_H

#include <ak/zelAK_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library builds with hidden visibility; what this header declares is its interface. */
#pragma GCC visibility push(default)

#define AK_PROXY_PAYLOAD_LEN 4096
#define AK_EVENT_BUFFER_LEN 4120

/* Request types. */
#define AK_REQ_REGISTER 1
#define AK_REQ_UNREGISTER 2
#define AK_REQ_PEER_COUNT 3
#define AK_REQ_PEERS 4
#define AK_REQ_PEER_AVAILABLE 5
#define AK_REQ_CONNECT 6
#define AK_REQ_DISCONNECT 7
#define AK_REQ_SEND_DATA 8
#define AK_REQ_FW_INFORMATION 201
#define AK_REQ_FW_START_UPDATE 202
#define AK_REQ_FW_UPDATE_COMPONENT 203
#define AK_REQ_FW_COMMIT 204
#define AK_REQ_FW_PREFERENCES 205
#define AK_REQ_FW_UPDATE_SEGMENT 206
#define AK_REQ_DSC_START 301
#define AK_REQ_DSC_STOP 302
#define AK_REQ_DSC_GET_PEER 303
#define AK_REQ_CC_SUBSCRIBE 401
#define AK_REQ_CC_UNSUBSCRIBE 402
#define AK_REQ_CC_SEND 403
#define AK_REQ_BDS_ADD_MANIFEST 501
#define AK_REQ_BDS_REMOVE_MANIFEST 502
#define AK_REQ_BDS_START_TRANSFER 503
#define AK_REQ_BDS_SEND_CHUNK 504
#define AK_REQ_BDS_NOTIFY 505
#define AK_REQ_BDS_SEND_MANIFEST 506
#define AK_REQ_BDC_GET_MANIFEST 601
#define AK_REQ_BDC_REQUEST_TRANSFER 602
#define AK_REQ_BDC_COMPLETE_TRANSFER 603
#define AK_REQ_BDC_STOP_TRANSFER 604

/* Event ids. */
#define AK_EVT_ID_CMN_DEVICE_STATE 30002
#define AK_EVT_ID_CMN_DATA_SENT 30003
#define AK_EVT_ID_CMN_DATA_RECEIVED 30004
#define AK_EVT_ID_FMWS_INFORMATION_RECEIVED 30201
#define AK_EVT_ID_FMWS_PREFERENCES_RECEIVED 30202
#define AK_EVT_ID_FMWS_UPDATE_SENT 30203
#define AK_EVT_ID_FMWS_UPDATE_CONFIRMED 30204
#define AK_EVT_ID_FMWS_UPDATE_COMMITTED 30205
#define AK_EVT_ID_DSC_DEVICE_FOUND 30301
#define AK_EVT_ID_CC_COMMAND_SENT 30401
#define AK_EVT_ID_CC_COMMAND_RECEIVED 30402
#define AK_EVT_ID_BDS_BULK_DATA_REQUESTED 30501
#define AK_EVT_ID_BDS_CHUNK_DATA_SENT 30502
#define AK_EVT_ID_BDS_TRANSFER_COMPLETED 30503
#define AK_EVT_ID_BDS_MANIFEST_REQUESTED 30504
#define AK_EVT_ID_BDC_MANIFEST_RECEIVED 30601
#define AK_EVT_ID_BDC_TRANSFER_STATE_CHANGED 30602
#define AK_EVT_ID_BDC_BULK_DATA_RECEIVED 30603
#define AK_EVT_ID_BDC_BULK_DATA_NOTIFIED 30604

/*
 * A request or an event. The fields are unaligned where their offsets say so; copy records
 * into and out of the payload with memcpy.
 */
#pragma pack(push, 1)
typedef struct AKClientProxy_message {
    int32_t type;                /* request type or event id */
    int32_t result;              /* result of a request, status of an event */
    uint16_t peerId;
    int32_t valueA;
    int32_t valueB;              /* for some requests an input replaced by an output */
    uint16_t length;             /* payload length, or an element count where noted */
    uint8_t payload[AK_PROXY_PAYLOAD_LEN];
} AKClientProxy_message_t;
#pragma pack(pop)

/* An event as the glue builds it: a message with a little room to spare. */
typedef union AKClientProxy_event {
    AKClientProxy_message_t message;
    uint8_t bytes[AK_EVENT_BUFFER_LEN];
} AKClientProxy_event_t;

/* Peer records one peer-list reply can carry, from the record size of this host. */
#define AK_PEERS_PER_MESSAGE (AK_PROXY_PAYLOAD_LEN / sizeof(zelAK_peer_t))

/* The proxy of one client. It is never freed: the service registration made through it stays
 * in place for the life of the process. */
typedef struct AKClientProxy {
    zelAK_client_t* client;
    void* manager;               /* the client manager of the accessory service */
    uint8_t reserved[20];
} AKClientProxy_t;

/* Service connection state last reported (0 until a report arrives). */
extern int currentState;

/* Allocates a proxy for client and makes it the one that receives the service's events. */
AKClientProxy_t* AKClientProxy_Init(zelAK_client_t* client);
/* Does nothing; the proxy and its registration stay. */
void AKClientProxy_Deinit(AKClientProxy_t* proxy);
/* Whether the accessory service can be reached now. */
int AKClientProxy_Reconnect(AKClientProxy_t* proxy);
/* Carries out one request and writes its outcome into message. 1 when the type is known and
 * the request was made (whatever the service answered); 0 for an unknown type or a failed
 * registration. Callers hold the framework mutex. */
int AKClientProxy_Send(AKClientProxy_t* proxy, AKClientProxy_message_t* message);
/* Reaction to loss of the service: drops the client's peers and starts the recovery timer. */
void AKClientProxy_DisconnectedCb(zelAK_client_t* client);
/* Delivers one event to client: registry work under the framework mutex, then the
 * application's callback without it. Returns 0. */
int AKClientProxy_Received(zelAK_client_t* client, AKClientProxy_message_t* event);

AK_CHECK_SIZE(AKClientProxy_message_t, 4116);
AK_CHECK_OFFSET(AKClientProxy_message_t, result, 4);
AK_CHECK_OFFSET(AKClientProxy_message_t, peerId, 8);
AK_CHECK_OFFSET(AKClientProxy_message_t, valueA, 10);
AK_CHECK_OFFSET(AKClientProxy_message_t, valueB, 14);
AK_CHECK_OFFSET(AKClientProxy_message_t, length, 18);
AK_CHECK_OFFSET(AKClientProxy_message_t, payload, 20);
AK_CHECK_SIZE(AKClientProxy_event_t, 4120);
#if AK_ILP32
AK_CHECK_SIZE(AKClientProxy_t, 28);
AK_STATIC_ASSERT(AK_PEERS_PER_MESSAGE == 22, "22 peer records fit a payload on the device");
#endif

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif

#endif /* AK_AKCLIENTPROXY_H */
