// The process-wide peer registry. Every function expects the framework mutex to be held.
#pragma once

#include <ak/zelAK_client.h>

namespace akvela {

// The registry list, created on first use; null (with an out-of-memory line naming caller)
// when it cannot be created.
OSList_t registry(const char* caller);
// The client's peer with this id, or null.
zelAK_peer_t* findPeer(uint16_t id, const zelAK_client_t* client);
// Registered and not being removed.
bool isLivePeer(const zelAK_peer_t* peer);
// Appends a peer; false when the registry or the node cannot be allocated.
bool addPeer(zelAK_peer_t* peer, const char* caller);
// Unlinks this exact record; false when it was not registered. The record is not freed.
bool removePeer(zelAK_peer_t* peer);
// Unlinks and returns the first peer of client, or null when it has none left.
zelAK_peer_t* removeFirstPeerOf(const zelAK_client_t* client);

// Copies text (which need not be terminated within textCapacity) into size bytes, cut to
// size - 1 characters, zero-padded and always terminated.
void copyText(char* out, size_t size, const char* text, size_t textCapacity);

} // namespace akvela
