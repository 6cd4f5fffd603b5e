// Requests to the accessory service's client manager, and the connection lifecycle: loss of
// the service and the recovery timer that registers again once it is back.
#include "ClientInternal.h"
#include "PeerRecords.h"
#include "PeerRegistry.h"

#include <ak/AKClientProxyGlue.h>

#include <talvane/talvanekiro/AccessoryFilter.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

using talvane::talvanekiro::Accessory;
using talvane::talvanekiro::AccessoryFilter;
using talvane::talvanekiro::BulkDataManifest;
using talvane::talvanekiro::FirmwareComponent;
using talvane::talvanekiro::FirmwareInformation;
using talvane::talvanekiro::TalvaneMobileAccessoryManager;

extern "C" {
int currentState = 0;
}

namespace talvane {
namespace talvanekiro {
AKClientProxy_t* clientProxy = nullptr;
} // namespace talvanekiro
} // namespace talvane

namespace akvela {
namespace {

constexpr uint32_t kRecoveryPeriodMs = 5000;
constexpr uint32_t kSettleMs = 1000;
constexpr uint8_t kMaxRecoveryRetries = 36;

std::atomic<uint32_t> gRecoveryPeriodMs{kRecoveryPeriodMs};
std::atomic<uint32_t> gSettleMs{kSettleMs};
std::atomic<int (*)(AKClientProxy_t*)> gReconnectProbe{nullptr};

// Every proxy ever created. They are never freed (their registration stays with the
// service), and keeping them listed states that they live for the whole process.
OSList_t gProxies = nullptr;
pthread_mutex_t gProxiesLock = PTHREAD_MUTEX_INITIALIZER;

TalvaneMobileAccessoryManager* managerOf(AKClientProxy_t* proxy) {
    return static_cast<TalvaneMobileAccessoryManager*>(proxy->manager);
}

android::String16 text16(const uint8_t* bytes, size_t capacity) {
    const char* text = reinterpret_cast<const char*>(bytes);
    return android::String16(text, strnlen(text, capacity));
}

std::vector<uint8_t> bytesOf(const uint8_t* bytes, size_t n) {
    return std::vector<uint8_t>(bytes, bytes + n);
}

// Lengths in a message come from the caller; nothing is read past the payload.
size_t payloadCount(int64_t n, size_t from = 0) {
    if (n < 0) return 0;
    size_t room = AK_PROXY_PAYLOAD_LEN - from;
    return static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
}

BulkDataManifest manifestAt(const uint8_t* payload, std::vector<uint8_t> categoryData = {}) {
    zelAK_manifest_t m;
    std::memcpy(&m, payload, sizeof m);
    size_t n = m.identifierLength <= ZELAK_MANIFEST_ID_LEN ? m.identifierLength
                                                           : ZELAK_MANIFEST_ID_LEN;
    return BulkDataManifest(bytesOf(m.identifier, n), m.category, std::move(categoryData));
}

std::vector<uint8_t> metadataAt(const uint8_t* payload) {
    zelAK_metadata_t md;
    std::memcpy(&md, payload, sizeof md);
    size_t n = md.length <= ZELAK_METADATA_LEN ? md.length : ZELAK_METADATA_LEN;
    return bytesOf(md.bytes, n);
}

FirmwareInformation firmwareAt(const uint8_t* payload) {
    zelAK_firmwareInfo_t info;
    std::memcpy(&info, payload, sizeof info);
    FirmwareInformation out(info.version, text16(reinterpret_cast<uint8_t*>(info.name),
                                                 sizeof info.name),
                            text16(reinterpret_cast<uint8_t*>(info.locale), sizeof info.locale));
    unsigned count = info.componentCount <= ZELAK_FW_MAX_COMPONENTS ? info.componentCount
                                                                    : ZELAK_FW_MAX_COMPONENTS;
    for (unsigned i = 0; i < count; ++i) {
        const zelAK_firmwareComponent_t& c = info.components[i];
        out.addComponent(FirmwareComponent(
            c.version, text16(reinterpret_cast<const uint8_t*>(c.name), sizeof c.name)));
    }
    return out;
}

AccessoryFilter filterFrom(const uint8_t* payload, size_t count) {
    std::unordered_set<int> categories;
    std::unordered_set<int> appIds;
    for (size_t i = 0; i < count; ++i) {
        zelAK_discoveryFilter_t f;
        std::memcpy(&f, payload + i * sizeof f, sizeof f);
        if (f.type == ZELAK_FILTER_PRODUCT_CATEGORY)
            categories.insert(f.value);
        else if (f.type == ZELAK_FILTER_APP_ID)
            appIds.insert(f.value);
    }
    return AccessoryFilter(categories, appIds);
}

bool registerAll(TalvaneMobileAccessoryManager* manager) {
    using namespace talvane::talvanekiro;
    if (!manager->registerClient(&aidlCallbacks)) return false;
    if (manager->registerDiscoveryCallback(&discoveryAidlCallbacks) &&
        manager->registerDfuCallback(&dfuAidlCallbacks) &&
        manager->registerBulkDataClientCallback(&bulkDataClientAidlCallbacks) &&
        manager->registerBulkDataServerCallback(&bulkDataServerAidlCallbacks))
        return true;
    manager->unregisterClient();
    return false;
}

// The accessories of the service, one page of peer records at a time: value A names the first
// accessory of the page, value B returns how many the service listed. A payload holds only
// AK_PEERS_PER_MESSAGE records, so longer lists take several requests.
void listPeers(TalvaneMobileAccessoryManager* manager, AKClientProxy_message_t* m) {
    std::vector<Accessory> accessories = manager->getAvailableAccessories();
    size_t first = m->valueA > 0 ? static_cast<size_t>(m->valueA) : 0;
    size_t stored = 0;
    for (size_t i = first; i < accessories.size() && stored < AK_PEERS_PER_MESSAGE; ++i) {
        zelAK_peer_t record;
        buildPeerRecord(accessories[i], 0, &record);
        std::memcpy(m->payload + stored * sizeof record, &record, sizeof record);
        ++stored;
    }
    m->length = static_cast<uint16_t>(stored);
    m->valueB = static_cast<int32_t>(accessories.size());
    m->result = 0;
}

// The placeholder addresses of the per-peer requests, converted to UTF-16 once: every record
// then shares the text instead of converting and allocating it on each request. Leaked on
// purpose, like the proxies, so a request racing the process's exit never meets a freed text.
struct Placeholders {
    const android::String16 dummy{"dummy"};
    const android::String16 a{"a"};
    const android::String16 blank{" "};
    const android::String16 none;
};

const Placeholders& placeholders() {
    static const Placeholders* texts = new Placeholders;
    return *texts;
}

// One request; false when the type is not carried.
bool perform(AKClientProxy_t* proxy, AKClientProxy_message_t* m) {
    TalvaneMobileAccessoryManager* manager = managerOf(proxy);
    const uint8_t* p = m->payload;
    const Placeholders& address = placeholders();
    auto accessory = [m](const android::String16& placeholder) {
        return Accessory(m->peerId, 0, placeholder);
    };
    switch (m->type) {
    case AK_REQ_REGISTER:
        if (!registerAll(manager)) {
            m->result = 1;
            return false;
        }
        m->result = 0;
        return true;
    case AK_REQ_UNREGISTER:
        m->result = manager->unregisterClient() ? 0 : 1;
        return true;
    case AK_REQ_PEER_COUNT: {
        size_t n = manager->getAvailableAccessories().size();
        m->length = static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n);
        m->result = 0;
        return true;
    }
    case AK_REQ_PEERS:
        listPeers(manager, m);
        return true;
    case AK_REQ_CONNECT:
        m->result = manager->connect(accessory(address.dummy));
        return true;
    case AK_REQ_DISCONNECT:
        m->result = manager->disconnect(accessory(address.a));
        return true;
    case AK_REQ_SEND_DATA:
        m->valueB = manager->writeData(accessory(address.a), m->valueA, 0,
                                       bytesOf(p, payloadCount(m->length)), false,
                                       m->valueB != 0);
        m->result = 0;
        return true;
    case AK_REQ_FW_INFORMATION:
        m->result = manager->GetFirmwareInformation(accessory(address.dummy));
        return true;
    case AK_REQ_FW_START_UPDATE:
        m->result = manager->StartComponentUpdateWithSignature(
            accessory(address.blank), FirmwareComponent(0, text16(p, 15)), m->valueB,
            text16(p + 16, 64));
        return true;
    case AK_REQ_FW_UPDATE_COMPONENT: {
        // The plain call answers a failure with a positive status that is also a valid tag, and
        // a failure taken as a tag would later hand its context to a real update.
        int tag = -1;
        if (!manager->UpdateComponentSegment(accessory(address.dummy),
                                             bytesOf(p, payloadCount(m->length)), &tag))
            tag = -1;
        m->valueB = tag;
        m->result = 0;
        return true;
    }
    case AK_REQ_FW_COMMIT:
        m->result = manager->CommitFirmware(accessory(address.none), firmwareAt(p), m->valueB != 0);
        return true;
    case AK_REQ_DSC_START: {
        size_t count = payloadCount(m->length * sizeof(zelAK_discoveryFilter_t)) /
                       sizeof(zelAK_discoveryFilter_t);
        m->result = m->length == 0 ? manager->startDiscovery()
                                   : manager->startDiscovery(filterFrom(p, count));
        return true;
    }
    case AK_REQ_DSC_STOP:
        m->result = manager->stopDiscovery();
        return true;
    case AK_REQ_DSC_GET_PEER: {
        Accessory found = manager->getAccessory(text16(p, AK_PROXY_PAYLOAD_LEN));
        m->valueB = found.getDeviceId();
        m->result = 0;
        return true;
    }
    case AK_REQ_CC_SUBSCRIBE:
        m->result = manager->subscribeMessage(m->valueB) ? 0 : 1;
        return true;
    case AK_REQ_CC_UNSUBSCRIBE:
        m->result = manager->unsubscribeMessage(m->valueB) ? 0 : 1;
        return true;
    case AK_REQ_CC_SEND:
        m->valueB = manager->sendMessage(accessory(address.dummy), m->valueB,
                                         bytesOf(p, payloadCount(m->length)));
        m->result = 0;
        return true;
    case AK_REQ_BDS_ADD_MANIFEST:
        m->result = manager->addBulkDataManifest(
            manifestAt(p, m->length >= 25 ? metadataAt(p + 24) : std::vector<uint8_t>()));
        return true;
    case AK_REQ_BDS_REMOVE_MANIFEST:
        m->result = manager->removeBulkDataManifest(manifestAt(p));
        return true;
    case AK_REQ_BDS_START_TRANSFER: {
        int32_t blockSize;
        std::memcpy(&blockSize, p, sizeof blockSize);
        m->result = manager->startBulkDataTransfer(
            accessory(address.none), manifestAt(p + 4), m->valueB, blockSize,
            m->length >= 29 ? metadataAt(p + 28) : std::vector<uint8_t>());
        return true;
    }
    case AK_REQ_BDS_SEND_CHUNK:
        m->result = manager->sendBulkDataBlock(accessory(address.none),
                                               bytesOf(p, payloadCount(m->valueB)));
        return true;
    case AK_REQ_BDS_NOTIFY:
        m->result = manager->notifyBulkDataAvailable(accessory(address.none), manifestAt(p));
        return true;
    case AK_REQ_BDS_SEND_MANIFEST: {
        size_t count = payloadCount(int64_t(m->length) * sizeof(zelAK_manifestEntry_t)) /
                       sizeof(zelAK_manifestEntry_t);
        std::vector<BulkDataManifest> manifests;
        for (size_t i = 0; i < count; ++i)
            manifests.push_back(manifestAt(p + i * sizeof(zelAK_manifestEntry_t)));
        m->result = manager->sendBulkDataManifest(accessory(address.none), m->valueB, manifests);
        return true;
    }
    case AK_REQ_BDC_GET_MANIFEST: {
        std::vector<uint8_t> options;
        if (m->length != 0) {
            zelAK_manifestOptions_t o;
            std::memcpy(&o, p, sizeof o);
            options = bytesOf(o.bytes, o.length <= ZELAK_MANIFEST_OPTIONS_LEN
                                           ? o.length
                                           : ZELAK_MANIFEST_OPTIONS_LEN);
        }
        m->result = manager->getBulkDataManifest(accessory(address.none), m->valueB, options);
        return true;
    }
    case AK_REQ_BDC_REQUEST_TRANSFER:
        m->result = manager->requestBulkDataTransfer(accessory(address.none), manifestAt(p),
                                                     m->valueB, p[24] != 0);
        return true;
    case AK_REQ_BDC_COMPLETE_TRANSFER: {
        std::vector<uint8_t> checksum;
        if (m->length != 0) {
            zelAK_checksum_t c;
            std::memcpy(&c, p + 24, sizeof c);
            checksum = bytesOf(c.bytes, c.length <= ZELAK_CHECKSUM_LEN ? c.length
                                                                       : ZELAK_CHECKSUM_LEN);
        }
        m->result = manager->notifyBulkDataTransferCompleted(accessory(address.none), manifestAt(p),
                                                             checksum);
        return true;
    }
    case AK_REQ_BDC_STOP_TRANSFER:
        m->result = manager->stopBulkDataTransfer(accessory(address.none));
        return true;
    default:
        return false;
    }
}

// ---- Recovery ---------------------------------------------------------------------------

// Expiries run on threads of their own and may overlap (a reconnect attempt can wait about as
// long as a period), so the retry count and the decision to conclude live under one lock, and
// exactly one expiry concludes. Nothing of the client is touched once the timer is disarmed.
// The service can be lost again while a recovery concludes (even from the application's own
// state callback): that loss arms a fresh timer at once, and the concluding expiry, seeing the
// loss count moved, leaves the client to it.
struct Recovery {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t concluded = PTHREAD_COND_INITIALIZER;
    bool armed = false;
    zelAK_client_t* client = nullptr;  // the client the armed timer recovers
    AKClientProxy_t* proxy = nullptr;
    uint8_t retries = 0;
    uint32_t losses = 0;
    zelAK_client_t* concluding = nullptr;  // the client whose recovery concludes, unlocked
    pthread_t concluder{};
};
Recovery gRecovery;
OSTimer_t proxy_recovery_timer;

struct Callbacks {
    zelAK_clientCallbacks_t table;
    void* user;
};

Callbacks callbacksOf(zelAK_client_t* client) {
    return Callbacks{client->callbacks, client->userContext};
}

void reportClientState(zelAK_client_t* client, const Callbacks& cb, int32_t state) {
    if (cb.table.clientStateChanged != nullptr) cb.table.clientStateChanged(client, cb.user, state);
}

// Called with gRecovery.lock held.
void disarmLocked() {
    gRecovery.armed = false;
    gRecovery.client = nullptr;
    KIROKit_Timer_Deinit(&proxy_recovery_timer);
}

void finishConcluding() {
    pthread_mutex_lock(&gRecovery.lock);
    gRecovery.concluding = nullptr;
    pthread_cond_broadcast(&gRecovery.concluded);
    pthread_mutex_unlock(&gRecovery.lock);
}

// Sets and reports the state that a conclusion reached, unless the service was lost again since
// it began: that loss set the state itself and its own recovery decides what follows.
bool concludeWith(zelAK_client_t* client, const Callbacks& cb, uint32_t losses, int32_t state) {
    KIROKit_Mutex_Acquire();
    pthread_mutex_lock(&gRecovery.lock);
    bool current = gRecovery.losses == losses;
    pthread_mutex_unlock(&gRecovery.lock);
    if (current) setClientState(client, state);
    KIROKit_Mutex_Release();
    if (current) reportClientState(client, cb, state);
    return current;
}

bool lostSince(uint32_t losses) {
    pthread_mutex_lock(&gRecovery.lock);
    bool lost = gRecovery.losses != losses;
    pthread_mutex_unlock(&gRecovery.lock);
    return lost;
}

void restorePeers(zelAK_client_t* client, const Callbacks& cb) {
    zelAK_peer_t* peers[255];
    uint8_t n = zelAK_client_getPeers(client, peers, 255);
    for (uint8_t i = 0; i < n; ++i) {
        int32_t state = 0;
        if (zelAK_getPeerState(peers[i], &state) != 0 || state != ZELAK_PEER_STATE_AVAILABLE)
            continue;
        OSLog_Info("%s() - Restoring Peer Index %d", "RestorePeers", i);
        if (cb.table.peerStateChanged != nullptr)
            cb.table.peerStateChanged(client, cb.user, 0, peers[i], ZELAK_PEER_STATE_AVAILABLE);
    }
}

void Proxy_Recovery_Timer_Cb(void* context) {
    auto* client = static_cast<zelAK_client_t*>(context);
    pthread_mutex_lock(&gRecovery.lock);
    AKClientProxy_t* proxy = gRecovery.proxy;
    // While an earlier recovery still concludes, this tick waits for the next one.
    bool mine = gRecovery.armed && gRecovery.client == client && gRecovery.concluding == nullptr;
    pthread_mutex_unlock(&gRecovery.lock);
    if (!mine) return;

    int (*probe)(AKClientProxy_t*) = gReconnectProbe.load();
    bool available = (probe != nullptr ? probe(proxy) : AKClientProxy_Reconnect(proxy)) != 0;

    pthread_mutex_lock(&gRecovery.lock);
    if (!gRecovery.armed || gRecovery.client != client || gRecovery.concluding != nullptr) {
        pthread_mutex_unlock(&gRecovery.lock);
        return;
    }
    if (!available) {
        if (++gRecovery.retries < kMaxRecoveryRetries) {
            OSLog_Error("Proxy Failed to Reconnect... Retrying");
            pthread_mutex_unlock(&gRecovery.lock);
            return;
        }
        OSLog_Error("Proxy Reconnected max retries");
    } else {
        OSLog_Info("Proxy Reconnected");
    }
    disarmLocked();
    gRecovery.concluding = client;
    gRecovery.concluder = pthread_self();
    const uint32_t losses = gRecovery.losses;
    pthread_mutex_unlock(&gRecovery.lock);

    // The client stays allocated until finishConcluding: its deinit waits for us.
    KIROKit_Mutex_Acquire();
    Callbacks cb = callbacksOf(client);
    KIROKit_Mutex_Release();
    if (!available) {
        concludeWith(client, cb, losses, ZELAK_CLIENT_STATE_FAILED);
        finishConcluding();
        return;
    }

    settle();
    AKClientProxy_message_t message;
    std::memset(&message, 0, sizeof message);
    message.type = AK_REQ_REGISTER;
    // Sent without the framework mutex: a refused registration reports the service lost on this
    // very thread, and that loss takes the mutex. The client is not ready meanwhile, so no API
    // call competes for the service.
    int sent = AKClientProxy_Send(proxy, &message);
    if (sent != 1 || message.result != 0) {
        OSLog_Error("%s() - Registration Failed", "Proxy_Recovery_Timer_Cb");
        concludeWith(client, cb, losses, ZELAK_CLIENT_STATE_FAILED);
    } else if (concludeWith(client, cb, losses, ZELAK_CLIENT_STATE_READY)) {
        // The application may have deinitialised the client from that callback, and the service
        // may have gone again.
        KIROKit_Mutex_Acquire();
        bool live = isLiveClient(client);
        KIROKit_Mutex_Release();
        if (live && !lostSince(losses)) restorePeers(client, cb);
    }
    finishConcluding();
}

// Called with the framework mutex held, for a live client. A loss while the timer is armed
// gives the service its full count of attempts again.
bool startRecovery(zelAK_client_t* client) {
    pthread_mutex_lock(&gRecovery.lock);
    ++gRecovery.losses;
    gRecovery.retries = 0;
    bool started = gRecovery.armed && gRecovery.client == client;
    if (!started && !gRecovery.armed) {
        gRecovery.client = client;
        gRecovery.proxy = client->proxy;
        // Armed before the timer can fire, so the first expiry is never mistaken for a stale one.
        gRecovery.armed = true;
        started = KIROKit_Timer_Init(&proxy_recovery_timer, client, Proxy_Recovery_Timer_Cb,
                                     gRecoveryPeriodMs.load()) == 1;
        if (!started) {
            gRecovery.armed = false;
            gRecovery.client = nullptr;
        }
    }
    pthread_mutex_unlock(&gRecovery.lock);
    return started;
}

} // namespace

void settle() {
    uint32_t ms = gSettleMs.load();
    if (ms != 0) usleep(static_cast<useconds_t>(ms) * 1000u);
}

void stopRecoveryFor(zelAK_client_t* client) {
    pthread_mutex_lock(&gRecovery.lock);
    if (gRecovery.armed && gRecovery.client == client) disarmLocked();
    // A deinit from inside the concluding thread's own callback must not wait for itself.
    while (client != nullptr && gRecovery.concluding == client &&
           !pthread_equal(gRecovery.concluder, pthread_self()))
        pthread_cond_wait(&gRecovery.concluded, &gRecovery.lock);
    pthread_mutex_unlock(&gRecovery.lock);
}

void detachClient(zelAK_client_t* client) {
    AKClientProxy_t* proxy = __atomic_load_n(&talvane::talvanekiro::clientProxy, __ATOMIC_ACQUIRE);
    if (proxy != nullptr && proxy->client == client)
        __atomic_store_n(&proxy->client, nullptr, __ATOMIC_RELEASE);
}

int32_t kitPeerState(int serviceState) {
    switch (serviceState) {
    case TalvaneMobileAccessoryManager::DEVICE_STATE_AVAILABLE:
        return ZELAK_PEER_STATE_AVAILABLE;
    case TalvaneMobileAccessoryManager::DEVICE_STATE_DISCONNECTED:
        return ZELAK_PEER_STATE_DISCONNECTED;
    case TalvaneMobileAccessoryManager::DEVICE_STATE_CONNECTED:
        return ZELAK_PEER_STATE_CONNECTED;
    default:
        return ZELAK_PEER_STATE_REMOVED;
    }
}

} // namespace akvela

using namespace akvela;

#ifdef KIRO_TESTING
extern "C" void akvela_testing_setTimings(uint32_t periodMs, uint32_t settleMs) {
    if (periodMs != 0) gRecoveryPeriodMs = periodMs;
    gSettleMs = settleMs;
}

extern "C" void akvela_testing_setReconnectProbe(int (*probe)(AKClientProxy_t*)) {
    gReconnectProbe = probe;
}
#endif

extern "C" AKClientProxy_t* AKClientProxy_Init(zelAK_client_t* client) {
    auto* proxy = static_cast<AKClientProxy_t*>(std::calloc(1, sizeof(AKClientProxy_t)));
    if (proxy == nullptr) return nullptr;
    auto* manager = new (std::nothrow) TalvaneMobileAccessoryManager();
    if (manager == nullptr) {
        std::free(proxy);
        return nullptr;
    }
    proxy->manager = manager;
    proxy->client = client;
    pthread_mutex_lock(&gProxiesLock);
    if (gProxies == nullptr) gProxies = OSList_Init();
    OSList_Add(gProxies, proxy);
    pthread_mutex_unlock(&gProxiesLock);
    __atomic_store_n(&talvane::talvanekiro::clientProxy, proxy, __ATOMIC_RELEASE);
    return proxy;
}

extern "C" void AKClientProxy_Deinit(AKClientProxy_t*) {}

extern "C" int AKClientProxy_Reconnect(AKClientProxy_t* proxy) {
    if (proxy == nullptr || proxy->manager == nullptr) return 0;
    return managerOf(proxy)->isServiceAvailable() ? 1 : 0;
}

extern "C" int AKClientProxy_Send(AKClientProxy_t* proxy, AKClientProxy_message_t* message) {
    if (proxy == nullptr || proxy->manager == nullptr || message == nullptr) return 0;
    return perform(proxy, message) ? 1 : 0;
}

extern "C" void AKClientProxy_DisconnectedCb(zelAK_client_t* client) {
    KIROKit_Mutex_Acquire();
    if (client == nullptr || !isLiveClient(client)) {
        KIROKit_Mutex_Release();
        return;
    }
    const DeliveryMark mark(client);
    OSList_RemoveAll(client->pendingDataSends);
    OSList_RemoveAll(client->pendingFirmwareUpdates);
    OSList_RemoveAll(client->pendingCustomCommands);
    Callbacks cb = callbacksOf(client);
    while (zelAK_peer_t* peer = removeFirstLivePeerOf(client)) {
        KIROKit_Mutex_Release();
        if (peer->state != ZELAK_PEER_STATE_REMOVED && cb.table.peerStateChanged != nullptr) {
            if (peer->state == ZELAK_PEER_STATE_CONNECTING || peer->state == ZELAK_PEER_STATE_CONNECTED)
                cb.table.peerStateChanged(client, cb.user, ZELAK_PEER_STATUS_SERVICE_LOST, peer,
                                          ZELAK_PEER_STATE_DISCONNECTED);
            cb.table.peerStateChanged(client, cb.user, ZELAK_PEER_STATUS_SERVICE_LOST, peer,
                                      ZELAK_PEER_STATE_REMOVED);
        }
        zelAK_peer_deinit(peer);
        KIROKit_Mutex_Acquire();
        // The application may have deinitialised the client from its callback.
        if (!isLiveClient(client)) {
            KIROKit_Mutex_Release();
            return;
        }
    }
    int32_t state;
    if (startRecovery(client)) {
        OSLog_Error("Proxy Reconnect Timer Started");
        state = ZELAK_CLIENT_STATE_RECONNECTING;
    } else {
        OSLog_Error("Failed to create proxy recovery timer");
        state = ZELAK_CLIENT_STATE_FAILED;
    }
    setClientState(client, state);
    KIROKit_Mutex_Release();
    reportClientState(client, cb, state);
}
