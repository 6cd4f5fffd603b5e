/*
 * Holds the peer records of all clients in one list and creates, finds, changes and releases them.
 * A record comes from zelAK_peer_init, enters the list through addPeer, leaves it through one of
 * the remove functions, and is then released with zelAK_peer_deinit. Lookups go by address, or by
 * id together with client; the live variants also require the valid flag. None of this takes a
 * lock, so callers must hold one across a lookup and the use of its result, as the peer getters do
 * with the framework mutex.
 */
#include "PeerRegistry.h"
#include "ClientInternal.h"

#include <cstdlib>
#include <cstring>

namespace akvela {
namespace {

// Stays null until registry() is first called. The find and remove functions use it directly,
// which works because OSList treats a null list as having no match.
OSList_t gRegistry = nullptr;

struct IdAndClient {
    uint16_t id;
    const zelAK_client_t* client;
};

// The id alone is not enough, since two clients may each have a record with the same id.
int matchIdAndClient(void* context, void* data) {
    auto* key = static_cast<IdAndClient*>(context);
    auto* peer = static_cast<zelAK_peer_t*>(data);
    return peer != nullptr && peer->id == key->id && peer->client == key->client;
}

int matchRecord(void* context, void* data) { return context == data; }

int matchClient(void* context, void* data) {
    auto* peer = static_cast<zelAK_peer_t*>(data);
    return peer != nullptr && peer->client == context;
}

int matchLiveIdAndClient(void* context, void* data) {
    auto* peer = static_cast<zelAK_peer_t*>(data);
    // matchIdAndClient rejects null data first, so valid is read only from an actual record.
    return matchIdAndClient(context, data) && peer->valid != 0;
}

int matchLiveOfClient(void* context, void* data) {
    auto* peer = static_cast<zelAK_peer_t*>(data);
    return peer != nullptr && peer->client == context && peer->valid != 0;
}

} // namespace

OSList_t registry(const char* caller) {
    if (gRegistry == nullptr) {
        gRegistry = OSList_Init();
        if (gRegistry == nullptr) OSLog_Error("%s() - Out Of Memory", caller);
    }
    return gRegistry;
}

zelAK_peer_t* findPeer(uint16_t id, const zelAK_client_t* client) {
    IdAndClient key{id, client};
    OSList_rule_t rule{matchIdAndClient, &key};
    return static_cast<zelAK_peer_t*>(OSList_GetWithRule(gRegistry, &rule));
}

bool isLivePeer(const zelAK_peer_t* peer) {
    // The order matters: the registry lookup compares addresses only, and valid is read once the
    // record is known to be registered.
    return peer != nullptr && zelAK_client_getPeer(const_cast<zelAK_peer_t*>(peer)) != nullptr &&
           peer->valid != 0;
}

// On false the list did not take the record, and the caller still has to release it.
bool addPeer(zelAK_peer_t* peer, const char* caller) {
    OSList_t list = registry(caller);
    return list != nullptr && OSList_Add(list, peer) == 1;
}

// Only unlinks the record; its memory stays allocated until zelAK_peer_deinit.
bool removePeer(zelAK_peer_t* peer) {
    OSList_rule_t rule{matchRecord, peer};
    return peer != nullptr && OSList_RemoveWithRule(gRegistry, &rule) != nullptr;
}

// Takes out one record per call, valid or not, so clearing a client means calling it until it
// returns null. OSList_RemoveAll is no substitute: it would free the records without their two
// firmware blocks.
zelAK_peer_t* removeFirstPeerOf(const zelAK_client_t* client) {
    OSList_rule_t rule{matchClient, const_cast<zelAK_client_t*>(client)};
    return static_cast<zelAK_peer_t*>(OSList_RemoveWithRule(gRegistry, &rule));
}

zelAK_peer_t* findLivePeer(uint16_t id, const zelAK_client_t* client) {
    IdAndClient key{id, client};
    OSList_rule_t rule{matchLiveIdAndClient, &key};
    return static_cast<zelAK_peer_t*>(OSList_GetWithRule(gRegistry, &rule));
}

zelAK_peer_t* removeFirstLivePeerOf(const zelAK_client_t* client) {
    OSList_rule_t rule{matchLiveOfClient, const_cast<zelAK_client_t*>(client)};
    return static_cast<zelAK_peer_t*>(OSList_RemoveWithRule(gRegistry, &rule));
}

void copyText(char* out, size_t size, const char* text, size_t textCapacity) {
    if (size == 0) return;
    // The bounded search lets text be a field filled to its last byte with no terminator, as
    // buildPeerRecord can leave the name.
    size_t textLength = text != nullptr ? strnlen(text, textCapacity) : 0;
    // One byte is kept for the terminator: 20 characters copied into a size of 16 give 15 and a
    // zero. The output is cleared before text is copied, so the two must not overlap.
    size_t n = textLength < size - 1 ? textLength : size - 1;
    std::memset(out, 0, size);
    std::memcpy(out, text, n);
}

} // namespace akvela

using namespace akvela;

extern "C" zelAK_peer_t* zelAK_peer_init(uint16_t id, zelAK_client_t* client) {
    auto* peer = static_cast<zelAK_peer_t*>(std::calloc(1, sizeof(zelAK_peer_t)));
    auto* info = static_cast<zelAK_firmwareInfo_t*>(std::calloc(1, sizeof(zelAK_firmwareInfo_t)));
    auto* prefs = static_cast<zelAK_firmwarePreferences_t*>(
        std::calloc(1, sizeof(zelAK_firmwarePreferences_t)));
    // All three blocks or none: free accepts null, so whichever allocations succeeded are
    // released. The new record is not yet in the registry.
    if (peer == nullptr || info == nullptr || prefs == nullptr) {
        std::free(peer);
        std::free(info);
        std::free(prefs);
        return nullptr;
    }
    peer->valid = 1;
    peer->client = client;
    peer->id = id;
    peer->connected = 0;
    peer->firmwareInformation = info;
    peer->firmwarePreferences = prefs;
    return peer;
}

extern "C" void zelAK_peer_deinit(zelAK_peer_t* peer) {
    if (peer == nullptr) return;
    std::free(peer->firmwareInformation);
    std::free(peer->firmwarePreferences);
    std::free(peer);
}

// Returns the handle itself if it is registered, whatever its valid flag says, and null otherwise.
extern "C" zelAK_peer_t* zelAK_client_getPeer(zelAK_peer_t* peer) {
    if (peer == nullptr) return nullptr;
    OSList_rule_t rule{matchRecord, peer};
    return static_cast<zelAK_peer_t*>(OSList_GetWithRule(gRegistry, &rule));
}

extern "C" void zelAK_updatePeer(zelAK_peer_t* peer, const zelAK_peer_t* source) {
    // Unregistered peers are ignored silently. The id, client, state, valid flag and firmware
    // preferences are not taken from the source.
    if (source == nullptr || zelAK_client_getPeer(peer) == nullptr) return;
    copyText(peer->name, sizeof peer->name, source->name, sizeof source->name);
    copyText(peer->serialNumber, sizeof peer->serialNumber, source->serialNumber,
             sizeof source->serialNumber);
    copyText(peer->deviceType, sizeof peer->deviceType, source->deviceType,
             sizeof source->deviceType);
    // The count comes from another record; more than four would run past the array.
    uint16_t transports = source->transportCount;
    if (transports > ZELAK_MAX_TRANSPORTS) transports = ZELAK_MAX_TRANSPORTS;
    peer->transportCount = transports;
    std::memcpy(peer->transports, source->transports, transports * sizeof(int32_t));
    peer->product = source->product;
    peer->attributes = source->attributes;
    peer->features = source->features;
    std::memcpy(peer->featureProperties, source->featureProperties,
                sizeof peer->featureProperties);
    peer->transactionLimit = source->transactionLimit;
    peer->connected = source->connected;
    // A source from buildPeerRecord has no firmware block; the peer then keeps its own. Contents
    // are copied, not the pointer, so each record goes on owning its block.
    if (source->firmwareInformation != nullptr && peer->firmwareInformation != nullptr)
        std::memcpy(peer->firmwareInformation, source->firmwareInformation,
                    sizeof(zelAK_firmwareInfo_t));
}

extern "C" void zelAK_setPeerState(zelAK_peer_t* peer, int32_t state) {
    if (zelAK_client_getPeer(peer) != nullptr) peer->state = state;
}

extern "C" void zelAK_setPeerFirmwareInformation(zelAK_peer_t* peer,
                                                 const zelAK_firmwareInfo_t* info) {
    if (info == nullptr || zelAK_client_getPeer(peer) == nullptr) return;
    // Overwrites the block allocated by zelAK_peer_init in place, so info stays with the caller.
    std::memcpy(peer->firmwareInformation, info, sizeof *info);
}

extern "C" void zelAK_setPeerFirmwarePreferences(zelAK_peer_t* peer,
                                                 const zelAK_firmwarePreferences_t* prefs) {
    if (prefs == nullptr || zelAK_client_getPeer(peer) == nullptr) return;
    std::memcpy(peer->firmwarePreferences, prefs, sizeof *prefs);
}
