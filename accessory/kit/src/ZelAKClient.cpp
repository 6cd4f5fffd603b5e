// The zelAK_client_* calls: argument checks, then one proxy message under the framework mutex.
#include "ClientInternal.h"
#include "PeerRegistry.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

using namespace akvela;

namespace {

// Turns calls on a client into proxy messages and hands back the proxy's or service's answer. A
// typical call checks the client's state and its arguments, builds a Message on the stack, and
// passes it to a helper that takes the framework mutex and sends it; the answer comes back in the
// same message. Requests about a peer first look the handle up in the shared registry. Data,
// command and firmware blocks also leave the caller's context in one of the client's three pending
// lists, keyed by the returned tag. zelAK_client_init must succeed before the other calls are of
// use, and zelAK_client_deinit ends the client and frees its peers.
constexpr int kOk = ZELAK_RESULT_OK;
constexpr int kNotReady = ZELAK_RESULT_NOT_READY;
constexpr int kInvalid = ZELAK_RESULT_INVALID;
constexpr int kProxyFailed = ZELAK_RESULT_PROXY_FAILED;
// Whole filters that fit in one payload; the division rounds down, so startDiscovery's copy cannot
// run past the end. The tests see this as 512, with 513 refused.
constexpr uint32_t kMaxFilters = AK_PROXY_PAYLOAD_LEN / sizeof(zelAK_discoveryFilter_t);
// Size of the stack array in zelAK_client_getPeersWithProductType, and so also the number of peers
// that call looks at.
constexpr int kPeersWithProductMax = 16;

// The null test comes first because clientState is given the pointer. Callers turn false into
// kNotReady, a count of 0 or a null peer, and do so before they build a message or take the mutex.
bool ready(const zelAK_client_t* client) {
    if (client != nullptr && clientState(client) == ZELAK_CLIENT_STATE_READY) return true;
    OSLog_Error("Client Proxy Not Ready");
    return false;
}

// True means refuse. The limit itself is allowed: with a maximum of 4096, 4096 passes and 4097 is
// logged and refused. The format must take two ints, the length first and then the maximum.
bool tooLarge(uint64_t length, uint64_t max, const char* format) {
    if (length <= max) return false;
    // The length is capped before the cast because the format prints an int: 3000000000 is logged
    // as 2147483647 instead of a negative number.
    OSLog_Debug(format, static_cast<int>(std::min<uint64_t>(length, INT32_MAX)),
                static_cast<int>(max));
    return true;
}

// True means refuse, with the reason already logged. The null test must stay ahead of the read of
// identifierLength. An identifier of 17 bytes gives "Invalid ID size 17 - Max 16".
bool badManifest(const zelAK_manifest_t* manifest) {
    if (manifest == nullptr) {
        OSLog_Error("Null Manifest");
        return true;
    }
    return tooLarge(manifest->identifierLength, ZELAK_MANIFEST_ID_LEN, "Invalid ID size %d - Max %d");
}

// Holds the framework mutex for the length of a scope, so early returns release it too. Copying is
// deleted because a copy would release the mutex a second time.
class Locked {
public:
    Locked() { KIROKit_Mutex_Acquire(); }
    ~Locked() { KIROKit_Mutex_Release(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

struct Message {
    AKClientProxy_message_t m;
    // Clears the payload as well as the header, so text put in later is followed by zero bytes and
    // fields a call does not set go out as 0.
    explicit Message(int32_t type) {
        std::memset(&m, 0, sizeof m);
        m.type = type;
    }
    // A cleared message whose payload holds the n bytes and counts them: the bytes are copied
    // over the payload instead of onto a cleared one, which would write a full block twice.
    // The callers' length checks keep n within a payload; more is cut rather than overrun.
    Message(int32_t type, const void* bytes, size_t n) {
        constexpr size_t header = offsetof(AKClientProxy_message_t, payload);
        n = std::min(n, sizeof m.payload);
        // Stops where the payload starts; the payload is filled by the copy below and the clearing
        // of its tail.
        std::memset(&m, 0, header);
        m.type = type;
        put(0, bytes, n);
        // Clears what the copy left untouched, so old stack contents do not travel with the
        // message. For 3 bytes, payload positions 0 to 2 hold them, the rest is zero and length is
        // 3.
        std::memset(m.payload + n, 0, sizeof m.payload - n);
        m.length = static_cast<uint16_t>(n);
    }
    // Does not change length and does not check the room left, so the caller must make sure that
    // offset + n fits the payload. Skipping n == 0 lets callers pass a null pointer for an empty
    // block, which memcpy does not allow even for zero bytes.
    void put(size_t offset, const void* bytes, size_t n) {
        if (n != 0) std::memcpy(m.payload + offset, bytes, n);
    }
    // Puts the bytes after those already counted in length, and counts them too.
    void append(const void* bytes, size_t n) {
        // Writes at the current length, so the order of append calls is the order of the parts in
        // the payload. A caller that sets length itself must use put, or the bytes would land
        // behind the count and be counted twice.
        put(m.length, bytes, n);
        m.length = static_cast<uint16_t>(m.length + n);
    }
};

// An argument check that failed: logged as an error, and the call is refused.
int refuse(const char* why) {
    OSLog_Error("%s", why);
    return kInvalid;
}

// Sends with the mutex held: the message's result, or 3 when the proxy did not carry it out
// (logged under the caller's name when one is given).
int send(zelAK_client_t* client, Message& msg, const char* function = nullptr) {
    // The answer overwrites the fields of msg, which is why callers can read length or valueB from
    // it afterwards. A return other than 1 means result was not filled in by a completed call, so
    // it is not used.
    if (AKClientProxy_Send(client->proxy, &msg.m) == 1) return msg.m.result;
    if (function != nullptr) OSLog_Error("%s() - Proxy Call Failed", function);
    return kProxyFailed;
}

// A request about one peer: the handle must be registered and not being removed.
int sendForPeer(zelAK_client_t* client, zelAK_peer_t* peer, Message& msg,
                const char* function = nullptr, int unregistered = kInvalid) {
    // Taken before the handle is looked at, and kept until the request is sent, so the peer cannot
    // be unregistered by another holder of the mutex between the check and the read of its id.
    Locked lock;
    // Must come before peer->id is read: the handle comes from the application and may belong to a
    // peer that has since been removed. The result for that case is the caller's choice, kInvalid
    // unless it says otherwise.
    if (!isLivePeer(peer)) return unregistered;
    msg.m.peerId = peer->id;
    return send(client, msg, function);
}

// A send whose outcome is the tag in value B. A negative tag means the service refused or
// never got the block, and no sent event will follow, so it is a failure rather than a pending
// send; otherwise the context waits in list for the matching event.
int sendTagged(zelAK_client_t* client, zelAK_peer_t* peer, Message& msg, OSList_t zelAK_client_t::*list,
               int context, const char* function) {
    // Covers the send and addContext together, so no other holder of the mutex sees the block sent
    // without its context in the list.
    Locked lock;
    if (!isLivePeer(peer)) return kInvalid;
    msg.m.peerId = peer->id;
    int rc = send(client, msg);
    // A block that was not accepted leaves no context behind. A leftover one could be taken for a
    // later block that is given the same tag.
    if (rc != kOk) return rc;
    if (msg.m.valueB < 0) {
        OSLog_Error("%s() - Proxy Call Failed", function);
        return kProxyFailed;
    }
    // The member pointer picks which of the client's three lists is used, so data, firmware and
    // command tags are kept apart even when their numbers are equal.
    addContext(client->*list, context, msg.m.valueB);
    return kOk;
}

// For requests that concern the client or the service as a whole. The mutex is free again on
// return, while the answer stays in the caller's msg, as zelAK_client_getPeerCount relies on.
int sendNoPeer(zelAK_client_t* client, Message& msg, const char* function = nullptr) {
    Locked lock;
    return send(client, msg, function);
}

// With the mutex held, for a client the service has just registered: its lists, the ready
// state and its place among the live clients. False, with nothing left, when out of memory.
bool joinLiveClients(zelAK_client_t* client) {
    // The lists exist and the state is ready before addLiveClient makes the client findable, so a
    // report that arrives right afterwards meets a complete client.
    client->pendingDataSends = OSList_Init();
    client->pendingFirmwareUpdates = OSList_Init();
    client->pendingCustomCommands = OSList_Init();
    setClientState(client, ZELAK_CLIENT_STATE_READY);
    if (addLiveClient(client)) return true;
    OSLog_Error("%s() - Out Of Memory", "zelAK_client_init");
    // Undoes what this function created; the client record itself is left to zelAK_client_init,
    // which detaches and frees it.
    OSList_Deinit(client->pendingDataSends);
    OSList_Deinit(client->pendingFirmwareUpdates);
    OSList_Deinit(client->pendingCustomCommands);
    return false;
}

} // namespace

// ---- Lifecycle ---------------------------------------------------------------------------

extern "C" zelAK_client_t* zelAK_client_init(const zelAK_clientCallbacks_t* callbacks,
                                             void* userContext) {
    auto* client = static_cast<zelAK_client_t*>(std::malloc(sizeof(zelAK_client_t)));
    if (client == nullptr) {
        OSLog_Error("%s() - Out Of Memory", "zelAK_client_init");
        return nullptr;
    }
    // Leaves each callback entry null, so a client created without a table simply has no
    // callbacks.
    std::memset(client, 0, sizeof *client);
    // The table is copied, so the caller's own may be a local variable that ends after this call.
    if (callbacks != nullptr) client->callbacks = *callbacks;
    client->userContext = userContext;
    client->proxy = AKClientProxy_Init(client);
    settle();

    Message reg(AK_REQ_REGISTER);
    bool registered = false;
    if (client->proxy != nullptr) {
        // One scope from registering to joining the live clients: the service may report as
        // soon as it knows us, and a report for a client not yet live is dropped.
        Locked lock;
        // Two conditions: the proxy carried the request out, and the service's result is 0. Either
        // one failing means there is no registration to join with.
        registered = AKClientProxy_Send(client->proxy, &reg.m) == 1 && reg.m.result == 0;
        if (registered) registered = joinLiveClients(client);
    }
    // Reached for a missing proxy, a refused registration and a failed joinLiveClients alike. The
    // earlier scope has ended, so the mutex is taken afresh here.
    if (!registered) {
        // The proxy outlives the client; it must not hand later events to freed memory.
        Locked lock;
        detachClient(client);
        std::free(client);
        return nullptr;
    }
    // Fills the registry with the service's current peers, without asking for handles. The count
    // is ignored, so a listing that fails does not undo the registration. It runs after joining
    // because getPeers refuses a client that is not ready.
    zelAK_client_getPeers(client, nullptr, 0);
    return client;
}

// Ends the client in stages: first it is taken out of reach of new events, then running callbacks
// and recovery are dealt with, and last its lists, peers and memory go. Null is accepted and does
// nothing. The peer handles of this client must not be used afterwards.
extern "C" void zelAK_client_deinit(zelAK_client_t* client) {
    if (client == nullptr) return;
    {
        // This scope has to close before the wait below. A running callback may call back into
        // these functions, which take the mutex, and would block for good if deinit waited for it
        // while holding the lock.
        Locked lock;
        removeLiveClient(client);
        detachClient(client);
    }
    // No callback may still be using the client's context once deinit returns.
    waitForDeliveries(client);
    // Comes before the memory is released, since recovery works on this client.
    stopRecoveryFor(client);
    Locked lock;
    OSList_Deinit(client->pendingDataSends);
    OSList_Deinit(client->pendingFirmwareUpdates);
    OSList_Deinit(client->pendingCustomCommands);
    while (zelAK_peer_t* peer = removeFirstPeerOf(client)) zelAK_peer_deinit(peer);
    // Comes after the lists and the peers, which are both reached through client. The mutex is
    // released only after this, which is fine because the lock does not live in the client.
    std::free(client);
}

extern "C" uint16_t zelAK_client_getMaxTxLen(void) { return ZELAK_MAX_TX_LEN; }

// ---- Peers -------------------------------------------------------------------------------

extern "C" uint8_t zelAK_client_getPeerCount(zelAK_client_t* client) {
    if (!ready(client)) return 0;
    Message msg(AK_REQ_PEER_COUNT);
    if (sendNoPeer(client, msg, "zelAK_client_getPeerCount") != kOk) return 0;
    // The answer carries the count in length rather than in a value field. The 0 returned above
    // for a client that is not ready or a failed call looks the same as having no peers.
    return static_cast<uint8_t>(msg.m.length);
}

// Brings the registry up to date with the service's peer list and returns how many handles were
// written to array. Capacity limits the handles, not the update: with 25 peers and a capacity of 3
// the result is 3, yet the other peers are registered too. With a null array the result is 0.
extern "C" uint8_t zelAK_client_getPeers(zelAK_client_t* client, zelAK_peer_t** array,
                                         uint8_t capacity) {
    if (!ready(client)) return 0;
    Locked lock;
    // Creates the list if needed, so the pages are not fetched when there is nowhere to register
    // peers.
    if (registry("GetPeers") == nullptr) return 0;
    uint8_t written = 0;
    // Pages of peer records until the whole list was seen; the page limit guards against a
    // list that keeps changing under us.
    size_t next = 0;
    // Enough full pages to cover 65536 records, the whole range of a 16-bit peer id. If a reply
    // held 10 records, that would be 6554 pages.
    for (int page = 0; page < 0x10000 / int(AK_PEERS_PER_MESSAGE) + 1; ++page) {
        Message msg(AK_REQ_PEERS);
        // The index of the first record wanted; the answer puts the number of records it holds in
        // length and the size of the whole list in valueB.
        msg.m.valueA = static_cast<int32_t>(next);
        if (send(client, msg, "zelAK_client_getPeers") != kOk) break;
        // Keeps the reads below inside the payload even if length counts more records than a reply
        // can hold.
        size_t n = std::min<size_t>(msg.m.length, AK_PEERS_PER_MESSAGE);
        for (size_t i = 0; i < n; ++i) {
            zelAK_peer_t record;
            std::memcpy(&record, msg.m.payload + i * sizeof record, sizeof record);
            // Pointers read out of payload bytes are not addresses to keep, so they are cleared
            // before the record is used to update the registered peer.
            record.firmwareInformation = nullptr;
            record.firmwarePreferences = nullptr;
            // Reusing the registered record keeps handles stable: an application that lists its
            // peers twice gets the same pointers both times.
            zelAK_peer_t* peer = findLivePeer(record.id, client);
            if (peer == nullptr) {
                peer = zelAK_peer_init(record.id, client);
                if (peer == nullptr || !addPeer(peer, "GetPeers")) {
                    OSLog_Error("%s() - Out Of Memory", "GetPeers");
                    // addPeer did not take the record, so it is released here. The loop then goes
                    // on with the next record, and the peer that failed is missing from array.
                    zelAK_peer_deinit(peer);
                    continue;
                }
            }
            zelAK_updatePeer(peer, &record);
            // A state of REMOVED is replaced from the connected flag. Other states stay as they
            // are, so listing peers does not wipe out, say, a CONNECTING set by
            // zelAK_client_connect.
            if (peer->state == ZELAK_PEER_STATE_REMOVED)
                peer->state = record.connected ? ZELAK_PEER_STATE_AVAILABLE
                                               : ZELAK_PEER_STATE_DISCONNECTED;
            if (array != nullptr && written < capacity) array[written++] = peer;
        }
        next += n;
        // Stops on an empty page, on a negative total or once the total is reached. With 10
        // records a page and 25 peers, next goes 10, 20, 25 and the third page is the last.
        if (n == 0 || msg.m.valueB < 0 || next >= static_cast<size_t>(msg.m.valueB)) break;
    }
    return written;
}

// Filters the result of zelAK_client_getPeers, so the registry is refreshed here as well. The
// limit applies before the filter: with 25 peers that alternate between two products and a
// capacity of 20, the first 16 are examined and 8 are returned.
extern "C" uint8_t zelAK_client_getPeersWithProductType(zelAK_client_t* client,
                                                        zelAK_peer_t** array, uint8_t capacity,
                                                        int32_t product) {
    zelAK_peer_t* all[kPeersWithProductMax];
    uint8_t n = zelAK_client_getPeers(client, all,
                                      std::min<uint8_t>(capacity, kPeersWithProductMax));
    uint8_t kept = 0;
    for (uint8_t i = 0; i < n && array != nullptr; ++i) {
        int32_t p;
        // A peer whose product cannot be read is left out. Since kept cannot pass n, which is at
        // most capacity, the write stays inside array.
        if (zelAK_getPeerProduct(all[i], &p) == 0 && p == product) array[kept++] = all[i];
    }
    return kept;
}

extern "C" int zelAK_client_connect(zelAK_client_t* client, zelAK_peer_t* peer) {
    if (!ready(client)) return kNotReady;
    Locked lock;
    if (!isLivePeer(peer)) return kInvalid;
    // Set before the request goes out and under the same lock, so a connection report handled
    // afterwards is not overwritten by CONNECTING. It stays set when the service refuses, which
    // the tests expect. This step is why sendForPeer is not used here.
    peer->state = ZELAK_PEER_STATE_CONNECTING;
    Message msg(AK_REQ_CONNECT);
    msg.m.peerId = peer->id;
    return send(client, msg, "zelAK_client_connect");
}

extern "C" int zelAK_client_disconnect(zelAK_client_t* client, zelAK_peer_t* peer) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_DISCONNECT);
    return sendForPeer(client, peer, msg, "zelAK_client_disconnect");
}

extern "C" zelAK_peer_t* zelAK_client_getDiscoveredPeer(zelAK_client_t* client,
                                                        const char* address) {
    if (!ready(client)) return nullptr;
    if (address == nullptr) {
        OSLog_Error("Null Address");
        return nullptr;
    }
    Message msg(AK_REQ_DSC_GET_PEER);
    // Takes at most 40 characters, and strnlen does not read further than that. The cleared
    // message supplies the zero bytes after a shorter address, such as one of 17 characters.
    msg.put(0, address, strnlen(address, 40));
    Locked lock;
    if (AKClientProxy_Send(client->proxy, &msg.m) == 1)
        OSLog_Info("zelAK_client_getDiscoveredPeer %d", msg.m.valueB);
    // Id 0 stands for no peer: an unknown address ends in a null result without a record being
    // created.
    uint16_t id = static_cast<uint16_t>(msg.m.valueB);
    zelAK_peer_t* peer = findLivePeer(id, client);
    // An id the registry does not hold yet gets a record, so that the returned handle passes the
    // isLivePeer check in calls such as zelAK_client_connect.
    if (peer == nullptr && id != 0) {
        OSLog_Info("peer is null");
        peer = zelAK_peer_init(id, client);
        if (peer != nullptr && !addPeer(peer, "GetPeers")) {
            // The registry did not take the record, so it is released here and the caller gets
            // null instead of a handle other calls would refuse.
            zelAK_peer_deinit(peer);
            peer = nullptr;
        }
    }
    return peer;
}

// ---- Data and custom commands ----------------------------------------------------------

extern "C" int zelAK_client_sendData(zelAK_client_t* client, const zelAK_data_t* data,
                                     int context) {
    if (!ready(client)) return kNotReady;
    // An empty block may come without a pointer; a block with a length may not.
    if (data == nullptr || (data->length != 0 && data->bytes == nullptr)) return refuse("Null Data");
    if (tooLarge(data->length, ZELAK_MAX_TX_LEN, "Data Length Too Large For System %d - Max %d"))
        return kInvalid;
    Message msg(AK_REQ_SEND_DATA, data->bytes, data->length);
    msg.m.valueA = data->blockValue;
    // This field carries the flag out and brings the tag back, so it has to be set before
    // sendTagged, which reads the tag from it.
    msg.m.valueB = data->flag;
    return sendTagged(client, data->peer, msg, &zelAK_client_t::pendingDataSends, context,
                      "zelAK_client_sendData");
}

extern "C" int zelAK_client_customCommandSubscribe(zelAK_client_t* client, int type) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_CC_SUBSCRIBE);
    msg.m.valueB = type;
    int rc = sendNoPeer(client, msg, "zelAK_client_customCommandSubscribe");
    // Subscribing reports a failed proxy call as kInvalid, unlike most requests here, which return
    // kProxyFailed. Results from the service pass through unchanged, such as the 1 it gives for a
    // repeated subscription.
    return rc == kProxyFailed ? kInvalid : rc;
}

extern "C" int zelAK_client_customCommandUnsubscribe(zelAK_client_t* client, int type) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_CC_UNSUBSCRIBE);
    msg.m.valueB = type;
    int rc = sendNoPeer(client, msg, "zelAK_client_customCommandUnsubscribe");
    // Maps a failed proxy call the same way as subscribing does.
    return rc == kProxyFailed ? kInvalid : rc;
}

extern "C" int zelAK_client_customCommandSendCommand(zelAK_client_t* client, zelAK_peer_t* peer,
                                                     int type, uint32_t length,
                                                     const uint8_t* bytes, int /*flag*/,
                                                     int context) {
    if (!ready(client)) return kNotReady;
    // The accessory side carries command lengths in 8 bits; a longer command would arrive cut.
    if (tooLarge(length, ZELAK_MAX_CUSTOM_COMMAND_LEN,
                 "Data Length Too Large For System %d - Max %d"))
        return kInvalid;
    if (length != 0 && bytes == nullptr) return refuse("Null Data");
    Message msg(AK_REQ_CC_SEND, bytes, length);
    // Carries the command type out; the answer replaces it with the tag. A command of 255 bytes is
    // accepted and one of 256 refused.
    msg.m.valueB = type;
    return sendTagged(client, peer, msg, &zelAK_client_t::pendingCustomCommands, context,
                      "zelAK_client_customCommandSendCommand");
}

// ---- Firmware update ---------------------------------------------------------------------

extern "C" int zelAK_client_getFirmwareInformation(zelAK_client_t* client, zelAK_peer_t* peer) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_FW_INFORMATION);
    // Success means that the request was accepted. The information itself arrives later through a
    // callback. No function name is passed, so a failed proxy call is returned without a log line.
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_startFirmwareUpdateWithSignature(zelAK_client_t* client,
                                                             zelAK_peer_t* peer, const char* name,
                                                             int value, const char* signature) {
    if (!ready(client)) return kNotReady;
    if (name == nullptr) return refuse("Null Name");
    Message msg(AK_REQ_FW_START_UPDATE);
    msg.m.valueB = value;
    // The name has the first 16 bytes of the payload. At most 15 characters are copied so that the
    // last byte stays zero: "application-image" goes out as "application-ima".
    msg.put(0, name, strnlen(name, 15));
    // Starts right after the name's 16 bytes and takes at most 64 characters, ending at offset 79
    // at the latest. Without a signature these bytes stay zero.
    if (signature != nullptr) msg.put(16, signature, strnlen(signature, 64));
    return sendForPeer(client, peer, msg);
}

// Sends one block of a firmware update. The context waits in pendingFirmwareUpdates and comes back
// with the sent event for this block's tag.
extern "C" int zelAK_client_updateFirmwareComponent(zelAK_client_t* client, zelAK_peer_t* peer,
                                                    uint32_t length, const uint8_t* bytes,
                                                    int value, int context) {
    if (!ready(client)) return kNotReady;
    if (tooLarge(length, ZELAK_MAX_TX_LEN, "Data Length Too Large For System %d - Max %d"))
        return kInvalid;
    // The manager refuses an empty segment with a status that would read as a tag.
    if (length == 0 || bytes == nullptr) return refuse("Null Data");
    Message msg(AK_REQ_FW_UPDATE_COMPONENT, bytes, length);
    msg.m.valueB = value;
    return sendTagged(client, peer, msg, &zelAK_client_t::pendingFirmwareUpdates, context,
                      "zelAK_client_updateFirmwareComponent");
}

extern "C" int zelAK_client_commitFirmwareUpdate(zelAK_client_t* client, zelAK_peer_t* peer,
                                                 const zelAK_firmwareInfo_t* info, int value) {
    if (!ready(client)) return kNotReady;
    if (info == nullptr) return refuse("Null Info");
    Message msg(AK_REQ_FW_COMMIT);
    msg.m.valueB = value;
    msg.append(info, sizeof *info);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_getFirmwareUpdatePreferences(zelAK_client_t* client,
                                                         zelAK_peer_t* peer,
                                                         const zelAK_firmwareInfo_t* info,
                                                         const uint8_t* preferences,
                                                         uint32_t length) {
    if (!ready(client)) return kNotReady;
    if (info == nullptr) return refuse("Null FW info");
    // Added in 64 bits so that a huge length cannot wrap to a small total. In the tests, 2593
    // bytes of preferences and the 1504 bytes of info make 4097, one too many.
    uint64_t total = uint64_t(length) + sizeof *info;
    if (total > ZELAK_MAX_TX_LEN) {
        OSLog_Error("Update Preferences Too Large For System %d - Max %d",
                    static_cast<int>(std::min<uint64_t>(total, INT32_MAX)), ZELAK_MAX_TX_LEN);
        return kInvalid;
    }
    Message msg(AK_REQ_FW_PREFERENCES);
    // Counts both parts at once, so they are placed with put at fixed offsets; append would add to
    // this count.
    msg.m.length = static_cast<uint16_t>(total);
    msg.put(0, info, sizeof *info);
    if (preferences != nullptr) msg.put(sizeof *info, preferences, length);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_updateFirmwareComponentSegment(zelAK_client_t* client,
                                                           zelAK_peer_t* peer,
                                                           const zelAK_segment_t* segment,
                                                           const uint8_t* bytes) {
    if (!ready(client)) return kNotReady;
    if (segment == nullptr) {
        OSLog_Error("%s(): Null segment pointer", "zelAK_client_updateFirmwareComponentSegment");
        return kInvalid;
    }
    if (bytes == nullptr) return refuse("Null Segment Data");
    if (segment->name[0] == '\0') return refuse("Null Segment Name");
    // Computed in 64 bits because the header's size is added to a length the caller chose. In the
    // tests a segment of 4001 bytes plus the 96-byte header gives 4097 and is refused.
    int64_t total = int64_t(segment->length) + int64_t(sizeof *segment);
    // The sign is tested on its own because the total can hide it: a length of -1 plus 96 gives
    // 95, which is within the limit, and would then become an enormous size in the copy below. A
    // negative length is refused without a log line.
    if (segment->length < 0 ||
        tooLarge(uint64_t(total), ZELAK_MAX_TX_LEN, "Data Length Too Large For System %d - Max %d"))
        return kInvalid;
    Message msg(AK_REQ_FW_UPDATE_SEGMENT);
    msg.m.length = static_cast<uint16_t>(total);
    msg.put(0, segment, sizeof *segment);
    msg.put(sizeof *segment, bytes, static_cast<size_t>(segment->length));
    return sendForPeer(client, peer, msg);
}

// ---- Discovery -----------------------------------------------------------------------------

extern "C" int zelAK_client_startDiscovery(zelAK_client_t* client, uint32_t count,
                                          const zelAK_discoveryFilter_t* filters) {
    if (!ready(client)) return kNotReady;
    // No filters at all is a valid request and needs no pointer; it starts an unfiltered
    // discovery.
    if (count != 0 && filters == nullptr) return refuse("Null filters");
    if (tooLarge(count, kMaxFilters, "Number of filters is too large %d - Max %d"))
        return kInvalid;
    Message msg(AK_REQ_DSC_START);
    // Counts filters, not bytes: three filters give 3. That is why put is used here and not
    // append.
    msg.m.length = static_cast<uint16_t>(count);
    msg.put(0, filters, count * sizeof *filters);
    return sendNoPeer(client, msg);
}

extern "C" int zelAK_client_stopDiscovery(zelAK_client_t* client) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_DSC_STOP);
    return sendNoPeer(client, msg);
}

// ---- Bulk data, server side ----------------------------------------------------------------

extern "C" int zelAK_client_bulkDataServerAddManifestEntry(zelAK_client_t* client,
                                                           const zelAK_manifest_t* manifest,
                                                           const zelAK_metadata_t* metadata) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    // Metadata is optional, but when present its stated length must fit its fixed array.
    if (metadata != nullptr &&
        tooLarge(metadata->length, ZELAK_METADATA_LEN, "Invalid metadata size %d - Max %d"))
        return kInvalid;
    Message msg(AK_REQ_BDS_ADD_MANIFEST);
    // The manifest goes first and the metadata right behind it, so the final length is larger when
    // metadata was given.
    msg.append(manifest, sizeof *manifest);
    if (metadata != nullptr) msg.append(metadata, sizeof *metadata);
    return sendNoPeer(client, msg);
}

extern "C" int zelAK_client_bulkDataServerRemoveManifestEntry(zelAK_client_t* client,
                                                              const zelAK_manifest_t* manifest) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    Message msg(AK_REQ_BDS_REMOVE_MANIFEST);
    msg.append(manifest, sizeof *manifest);
    return sendNoPeer(client, msg);
}

extern "C" int zelAK_client_bulkDataServerSendManifestEntries(zelAK_client_t* client,
                                                              zelAK_peer_t* peer, int value,
                                                              uint32_t count,
                                                              const zelAK_manifestEntry_t* entries) {
    if (!ready(client)) return kNotReady;
    // Checked before the entries are read, so a wrong count cannot send the loop below past ten
    // entries. An entry with an over-long identifier or metadata then refuses the whole request
    // without a log line.
    if (tooLarge(count, ZELAK_MAX_MANIFEST_ENTRIES, "Number of entry is too large %d - Max %d"))
        return kInvalid;
    if (count != 0 && entries == nullptr) return refuse("Null Arg(s)");
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].metadata.length > ZELAK_METADATA_LEN ||
            entries[i].manifest.identifierLength > ZELAK_MANIFEST_ID_LEN)
            return kInvalid;
    Message msg(AK_REQ_BDS_SEND_MANIFEST);
    msg.m.valueB = value;
    // Counts entries, not bytes, as zelAK_client_startDiscovery does with its filters.
    msg.m.length = static_cast<uint16_t>(count);
    msg.put(0, entries, count * sizeof *entries);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataServerStartTransfer(zelAK_client_t* client,
                                                        zelAK_peer_t* peer,
                                                        const zelAK_manifest_t* manifest,
                                                        int value, uint32_t blockSize,
                                                        const zelAK_metadata_t* metadata) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    if (tooLarge(blockSize, ZELAK_MAX_TX_LEN, "Invalid block size %d - Max %d")) return kInvalid;
    if (metadata != nullptr && metadata->length > ZELAK_METADATA_LEN) {
        OSLog_Error("Invalid metadata size %d - Max %d", metadata->length, ZELAK_METADATA_LEN);
        return kInvalid;
    }
    Message msg(AK_REQ_BDS_START_TRANSFER);
    msg.m.valueB = value;
    // append copies from memory, so the size needs a variable of the exact width it has in the
    // payload. The limit above keeps it at 4096 or less, so the cast does not change it.
    int32_t size = static_cast<int32_t>(blockSize);
    msg.append(&size, sizeof size);
    // The payload order is block size, manifest, then the optional metadata; changing the order of
    // these calls changes the message layout.
    msg.append(manifest, sizeof *manifest);
    if (metadata != nullptr) msg.append(metadata, sizeof *metadata);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataServerTransferChunk(zelAK_client_t* client,
                                                        zelAK_peer_t* peer, uint32_t size,
                                                        const uint8_t* bytes) {
    if (!ready(client)) return kNotReady;
    if (tooLarge(size, ZELAK_MAX_TX_LEN, "Invalid chunk size %d - Max %d")) return kInvalid;
    if (size != 0 && bytes == nullptr) return refuse("Null Data");
    Message msg(AK_REQ_BDS_SEND_CHUNK);
    // The chunk's size travels here, while length stays 0, so the bytes are placed with put.
    msg.m.valueB = static_cast<int32_t>(size);
    msg.put(0, bytes, size);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataServerNotifyBulkData(zelAK_client_t* client,
                                                         zelAK_peer_t* peer,
                                                         const zelAK_manifest_t* manifest) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    Message msg(AK_REQ_BDS_NOTIFY);
    msg.append(manifest, sizeof *manifest);
    return sendForPeer(client, peer, msg);
}

// ---- Bulk data, client side ----------------------------------------------------------------

extern "C" int zelAK_client_bulkDataClientGetManifest(zelAK_client_t* client, zelAK_peer_t* peer,
                                                      int value,
                                                      const zelAK_manifestOptions_t* options) {
    if (!ready(client)) return kNotReady;
    if (options != nullptr && options->length > ZELAK_MANIFEST_OPTIONS_LEN) {
        OSLog_Error("Invalid manifest options size %d - Max %d", options->length,
                    ZELAK_MANIFEST_OPTIONS_LEN);
        return kInvalid;
    }
    Message msg(AK_REQ_BDC_GET_MANIFEST);
    msg.m.valueB = value;
    // Without options length stays 0, and the service sees an empty list.
    if (options != nullptr) msg.append(options, sizeof *options);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataClientRequestTransfer(zelAK_client_t* client,
                                                          zelAK_peer_t* peer,
                                                          const zelAK_manifest_t* manifest,
                                                          int value, int flag) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    Message msg(AK_REQ_BDC_REQUEST_TRANSFER);
    msg.m.valueB = value;
    msg.append(manifest, sizeof *manifest);
    // Any nonzero flag becomes 1, stored in the single byte that follows the manifest.
    const uint8_t flagByte = flag != 0 ? 1 : 0;
    msg.append(&flagByte, 1);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataClientCompleteTransfer(zelAK_client_t* client,
                                                           zelAK_peer_t* peer,
                                                           const zelAK_manifest_t* manifest,
                                                           const zelAK_checksum_t* checksum) {
    if (!ready(client)) return kNotReady;
    if (badManifest(manifest)) return kInvalid;
    // The checksum may be left out; the transfer is then completed with an empty one.
    if (checksum != nullptr && checksum->length > ZELAK_CHECKSUM_LEN) {
        OSLog_Error("Invalid checksum size %d - Max %d", checksum->length, ZELAK_CHECKSUM_LEN);
        return kInvalid;
    }
    Message msg(AK_REQ_BDC_COMPLETE_TRANSFER);
    msg.append(manifest, sizeof *manifest);
    if (checksum != nullptr) msg.append(checksum, sizeof *checksum);
    return sendForPeer(client, peer, msg);
}

extern "C" int zelAK_client_bulkDataClientStopTransfer(zelAK_client_t* client,
                                                       zelAK_peer_t* peer) {
    if (!ready(client)) return kNotReady;
    Message msg(AK_REQ_BDC_STOP_TRANSFER);
    // Unlike the other requests about a peer, this one answers kNotReady for a handle that is not
    // registered, which the tests rely on.
    return sendForPeer(client, peer, msg, nullptr, kNotReady);
}

// ---- Other ---------------------------------------------------------------------------------

extern "C" int zelAK_client_peerAvailable(zelAK_client_t* client, int value, const void* record,
                                          uint32_t length, const uint8_t* bytes) {
    if (!ready(client)) return kNotReady;
    if (record == nullptr || (length != 0 && bytes == nullptr)) return refuse("Null Arg(s)");
    // Ten bytes are counted on top of the caller's, so 4086 is the longest length accepted. The
    // sum is made in 64 bits because in 32 bits 4294967290 + 10 would wrap to 4 and pass.
    if (tooLarge(uint64_t(length) + 10, ZELAK_MAX_TX_LEN,
                 "Data Length Too Large For System %d - Max %d"))
        return kInvalid;
    Message msg(AK_REQ_PEER_AVAILABLE);
    msg.m.valueB = value;
    msg.append(bytes, length);
    return sendNoPeer(client, msg);
}
