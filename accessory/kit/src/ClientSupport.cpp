/*
 * Keeps a list of the client handles in use, publishes each client's state atomically, and stores
 * contexts under a tag until they are taken back. The OSList calls underneath do no locking, so
 * callers must serialise access to the lists.
 */
#include "ClientInternal.h"

#include <cstdlib>

namespace akvela {
namespace {

OSList_t gLiveClients = nullptr;

int matchPointer(void* context, void* data) { return context == data; }

int matchTag(void* context, void* data) {
    auto* entry = static_cast<ContextEntry*>(data);
    int32_t tag = *static_cast<int32_t*>(context);
    // Only the low eight bits are compared: a context stored under 0x105 is found with tag 0x05.
    return entry != nullptr && (entry->tag & 0xFF) == (tag & 0xFF);
}

} // namespace

bool isLiveClient(const zelAK_client_t* client) {
    // The handle is compared by address and not dereferenced, so even a stale one can be asked
    // about.
    OSList_rule_t rule{matchPointer, const_cast<zelAK_client_t*>(client)};
    return client != nullptr && OSList_GetWithRule(gLiveClients, &rule) != nullptr;
}

bool addLiveClient(zelAK_client_t* client) {
    if (gLiveClients == nullptr) gLiveClients = OSList_Init();
    return OSList_Add(gLiveClients, client) == 1;
}

void removeLiveClient(zelAK_client_t* client) {
    OSList_rule_t rule{matchPointer, client};
    OSList_RemoveWithRule(gLiveClients, &rule);
}

int32_t clientState(const zelAK_client_t* client) {
    return __atomic_load_n(&client->state, __ATOMIC_ACQUIRE);
}

void setClientState(zelAK_client_t* client, int32_t state) {
    // Pairs with the acquire load in clientState: a thread that sees the new state also sees what
    // was written before it.
    __atomic_store_n(&client->state, state, __ATOMIC_RELEASE);
}

void addContext(OSList_t list, int32_t context, int32_t tag) {
    auto* entry = static_cast<ContextEntry*>(std::malloc(sizeof(ContextEntry)));
    if (entry != nullptr) {
        entry->context = context;
        entry->tag = tag;
        if (OSList_Add(list, entry) == 1) return;
        std::free(entry);
    }
    OSLog_Error("%s() - Out Of Memory", "ContextTag_Add");
}

int32_t takeContext(OSList_t list, int32_t tag) {
    OSList_rule_t rule{matchTag, &tag};
    // Takes the oldest match, since the list keeps insertion order; 0 is returned when none
    // matches.
    auto* entry = static_cast<ContextEntry*>(OSList_RemoveWithRule(list, &rule));
    if (entry == nullptr) return 0;
    int32_t context = entry->context;
    std::free(entry);
    return context;
}

} // namespace akvela
