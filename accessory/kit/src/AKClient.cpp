// The legacy client layer over zelAK_client_*.
#include <ak/AKClient.h>

#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace {

// The one legacy table of the process and the client it belongs to. Forwarders run on binder
// threads while a deinit may free the table, so both are read and changed under one lock.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
// Null means no client with callbacks is registered. Init allocates the table with malloc, and
// whichever of a failed init or the owner's deinit clears this pointer must free it first.
AKClient_callbacks_t* gTable = nullptr;
// Stays null while an init is still in progress, because the table is installed before its client
// exists.
zelAK_client_t* gTableOwner = nullptr;

// Copies the table by value so a forwarder can call the application with gLock released. A
// callback may therefore call AKClient_Init or AKClient_Deinit without deadlocking on this
// non-recursive mutex. With no table the copy is zeroed, so each forwarder finds a null pointer
// and does nothing. A forwarder that took its copy before a deinit still makes its call.
AKClient_callbacks_t snapshot() {
    AKClient_callbacks_t copy{};
    pthread_mutex_lock(&gLock);
    if (gTable != nullptr) copy = *gTable;
    pthread_mutex_unlock(&gLock);
    return copy;
}

// The initialisers are positional, so their order must follow the fields of
// zelAK_clientCallbacks_t. The null entries are events that have no legacy forwarder.
const zelAK_clientCallbacks_t kAdapter = {
    zelAK_clientStateChanged,
    zelAK_peerStateChanged,
    zelAK_dataReceived,
    zelAK_dataSent,
    zelAK_peerFirmwareInformationChanged,
    zelAK_componentUpdateSent,
    zelAK_componentUpdateConfirmed,
    zelAK_firmwareCommitConfirmed,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

// Installs the table first, creates the client second and records the owner last. A null return
// leaves no table from this call behind.
extern "C" zelAK_client_t* AKClient_Init(const AKClient_callbacks_t* callbacks,
                                         void* userContext) {
    // A client without callbacks gets no adapter and never occupies the table, so the limit of one
    // does not apply to it.
    if (callbacks == nullptr) return zelAK_client_init(nullptr, userContext);
    pthread_mutex_lock(&gLock);
    // The slot stays taken until its owner is deinitialised; until then another init with
    // callbacks returns null and leaves the existing table as it was.
    if (gTable != nullptr) {
        pthread_mutex_unlock(&gLock);
        OSLog_Error("%s() - Shim Users Are Limited To 1 Client With Callbacks Per Process",
                    "AKClient_Init");
        return nullptr;
    }
    gTable = static_cast<AKClient_callbacks_t*>(std::malloc(sizeof(AKClient_callbacks_t)));
    if (gTable == nullptr) {
        pthread_mutex_unlock(&gLock);
        OSLog_Error("%s() - Out Of Memory", "AKClient_Init");
        return nullptr;
    }
    // The struct is copied, so the caller may discard its own once init returns, but the functions
    // it points to must remain callable.
    std::memcpy(gTable, callbacks, sizeof *gTable);
    gTableOwner = nullptr;
    // The lock must be free before the client is created, since an event raised during creation
    // enters snapshot(). The table is already in place, so that event reaches the application.
    pthread_mutex_unlock(&gLock);

    zelAK_client_t* client = zelAK_client_init(&kAdapter, userContext);

    pthread_mutex_lock(&gLock);
    // Without this rollback a failed creation would keep the slot occupied, and later inits with
    // callbacks would be refused.
    if (client == nullptr) {
        std::free(gTable);
        gTable = nullptr;
    } else {
        gTableOwner = client;
    }
    pthread_mutex_unlock(&gLock);
    return client;
}

extern "C" void AKClient_Deinit(zelAK_client_t* client) {
    // Only the client that brought the table takes it away; deinitialising a client without
    // callbacks must not silence the one that has them.
    pthread_mutex_lock(&gLock);
    // While an init is in progress the owner is null, so deinitialising some other, non-null
    // client does not match and the new table survives.
    if (gTable != nullptr && gTableOwner == client) {
        std::free(gTable);
        gTable = nullptr;
        gTableOwner = nullptr;
    }
    // Released before the client is deinitialised, because that can wait for a recovery thread
    // whose callbacks need gLock in snapshot(). With the table already gone, events that arrive
    // during the deinit are dropped.
    pthread_mutex_unlock(&gLock);
    zelAK_client_deinit(client);
}

extern "C" uint8_t AKClient_GetPeers(zelAK_client_t* client, zelAK_peer_t** array,
                                     uint8_t capacity) {
    return zelAK_client_getPeers(client, array, capacity);
}

extern "C" int AKClient_Connect(zelAK_client_t* client, zelAK_peer_t* peer) {
    return zelAK_client_connect(client, peer);
}

extern "C" int AKClient_Disconnect(zelAK_client_t* client, zelAK_peer_t* peer) {
    return zelAK_client_disconnect(client, peer);
}

extern "C" int AKClient_SendData(zelAK_client_t* client, const AKClient_data_t* data,
                                 int context) {
    // Null is passed on, so the underlying call decides the result.
    if (data == nullptr) return zelAK_client_sendData(client, nullptr, context);
    zelAK_data_t block{};
    block.peer = data->peer;
    block.blockValue = data->blockValue;
    block.length = data->length;
    // Points into the caller's message without copying, so the payload must stay valid during the
    // call.
    block.bytes = data->data;
    block.flag = 0;
    return zelAK_client_sendData(client, &block, context);
}

extern "C" int AKClient_GetFirmwareInformation(zelAK_client_t* client, zelAK_peer_t* peer) {
    return zelAK_client_getFirmwareInformation(client, peer);
}

extern "C" int AKClient_StartFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer,
                                            const char* name, int value) {
    // Same path as the signed variant, with a null signature.
    return zelAK_client_startFirmwareUpdateWithSignature(client, peer, name, value, nullptr);
}

extern "C" int AKClient_StartFirmwareUpdateWithSignature(zelAK_client_t* client,
                                                         zelAK_peer_t* peer, const char* name,
                                                         int value, const char* signature) {
    return zelAK_client_startFirmwareUpdateWithSignature(client, peer, name, value, signature);
}

extern "C" int AKClient_UpdateFirmwareComponent(zelAK_client_t* client, zelAK_peer_t* peer,
                                                const uint8_t* bytes, uint32_t length, int value,
                                                int context) {
    // Length and bytes swap places here; keep the order in step with the underlying call.
    return zelAK_client_updateFirmwareComponent(client, peer, length, bytes, value, context);
}

extern "C" int AKClient_CommitFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer,
                                             const zelAK_firmwareInfo_t* info, int value) {
    return zelAK_client_commitFirmwareUpdate(client, peer, info, value);
}

extern "C" int AKClient_DeviceAvailable(zelAK_client_t* client, const void* record, int value,
                                        const uint8_t* bytes, uint32_t length) {
    // The arguments are reordered: value goes ahead of record, and length ahead of bytes.
    return zelAK_client_peerAvailable(client, value, record, length, bytes);
}

extern "C" int AKClient_StartDiscovery(void) { return 1; }
extern "C" int AKClient_StopDiscovery(void) { return 1; }

// After a loss of the service the state goes to RECONNECTING, then READY or FAILED. With the
// default 5000 ms period, 35 failed attempts only retry and the 36th reports FAILED, roughly 180 s
// after the loss.
extern "C" void zelAK_clientStateChanged(zelAK_client_t* client, void* user, int state) {
    AKClient_callbacks_t t = snapshot();
    if (t.clientStateChanged) t.clientStateChanged(client, user, state);
}

// When the service is lost, a connected peer arrives here twice, first as DISCONNECTED and then as
// REMOVED. The peer is deinitialised right afterwards, so the application must not keep the
// pointer.
extern "C" void zelAK_peerStateChanged(zelAK_client_t* client, void* user, int status,
                                       zelAK_peer_t* peer, int state) {
    AKClient_callbacks_t t = snapshot();
    if (t.peerStateChanged) t.peerStateChanged(client, user, status, peer, state);
}

extern "C" void zelAK_dataReceived(zelAK_client_t* client, void* user, const zelAK_data_t* data) {
    AKClient_callbacks_t t = snapshot();
    if (data == nullptr || t.dataReceived == nullptr) return;
    // The legacy message carries its payload inline after the header, so a 20-byte block needs
    // sizeof(AKClient_data_t) + 20 bytes in one allocation.
    auto* flat =
        static_cast<AKClient_data_t*>(std::malloc(sizeof(AKClient_data_t) + data->length));
    // Out of memory drops the message without telling the application.
    if (flat == nullptr) return;
    flat->peer = data->peer;
    flat->blockValue = data->blockValue;
    flat->length = data->length;
    if (data->length != 0 && data->bytes != nullptr)
        std::memcpy(flat->data, data->bytes, data->length);
    t.dataReceived(client, user, flat);
    // The message lives only for the duration of the callback, so the application must copy
    // whatever it wants to keep.
    std::free(flat);
}

extern "C" void zelAK_dataSent(zelAK_client_t* client, void* user, int status, int context) {
    AKClient_callbacks_t t = snapshot();
    if (t.dataSent) t.dataSent(client, user, status, context);
}

extern "C" void zelAK_peerFirmwareInformationChanged(zelAK_client_t* client, void* user,
                                                     zelAK_peer_t* peer,
                                                     const zelAK_firmwareInfo_t* info) {
    AKClient_callbacks_t t = snapshot();
    // The info pointer is handed through uncopied, unlike received data, which is rebuilt first.
    if (t.firmwareInformationReceived) t.firmwareInformationReceived(client, user, peer, info);
}

extern "C" void zelAK_componentUpdateSent(zelAK_client_t* client, void* user, zelAK_peer_t* peer,
                                          int status, int context) {
    AKClient_callbacks_t t = snapshot();
    if (t.firmwareComponentUpdateSent)
        t.firmwareComponentUpdateSent(client, user, peer, status, context);
}

extern "C" void zelAK_componentUpdateConfirmed(zelAK_client_t* client, void* user,
                                               zelAK_peer_t* peer, bool confirmed) {
    AKClient_callbacks_t t = snapshot();
    // The legacy field has a different name from the event; this is the confirmation of a
    // component update, while the commit has its own forwarder below.
    if (t.firmwareUpdateConfirmed) t.firmwareUpdateConfirmed(client, user, peer, confirmed);
}

extern "C" void zelAK_firmwareCommitConfirmed(zelAK_client_t* client, void* user,
                                              zelAK_peer_t* peer, bool confirmed) {
    AKClient_callbacks_t t = snapshot();
    if (t.firmwareCommitConfirmed) t.firmwareCommitConfirmed(client, user, peer, confirmed);
}
