// Delivery of one event: the registry work happens under the framework mutex, the application's
// callback after it is released, so callbacks may call the API. Records handed to callbacks are
// aligned copies of the event's bytes, valid only during the call.
#include "ClientInternal.h"
#include "PeerRegistry.h"

#include <android/log.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace akvela;

namespace {

// The deliveries under way, so that deinit can wait for the callbacks they run. Leaked on purpose:
// a binder thread may deliver while the process exits.
struct Deliveries {
    // Guards running. It is taken while the framework mutex is held when a mark is made, so
    // nothing may take the framework mutex while holding this one.
    std::mutex lock;
    std::condition_variable done;
    // One entry per delivery, not per client. The same pair can stand here twice when a callback
    // leads to another delivery for that client on its own thread.
    std::vector<std::pair<const zelAK_client_t*, std::thread::id>> running;
};

// Initialisation of a local static is thread-safe, so the first deliveries may race to get here.
Deliveries& deliveries() {
    static Deliveries* d = new Deliveries;
    return *d;
}

// Also decides which events are accepted: AKClientProxy_Received drops an id that yields null
// here. A new event id needs a case here before its cases in the switches there can run.
const char* eventName(int32_t id) {
    switch (id) {
    case AK_EVT_ID_CMN_DEVICE_STATE: return "(R) - AK_EVT_ID_CMN_DEVICE_STATE";
    case AK_EVT_ID_CMN_DATA_SENT: return "(R) - AK_EVT_ID_CMN_DATA_SENT";
    case AK_EVT_ID_CMN_DATA_RECEIVED: return "(R) - AK_EVT_ID_CMN_DATA_RECEIVED";
    case AK_EVT_ID_FMWS_INFORMATION_RECEIVED: return "(R) - AK_EVT_ID_FMWS_INFORMATION_RECEIVED";
    case AK_EVT_ID_FMWS_PREFERENCES_RECEIVED: return "(R) - AK_EVT_ID_FMWS_PREFERENCES_RECEIVED";
    case AK_EVT_ID_FMWS_UPDATE_SENT: return "(R) - AK_EVT_ID_FMWS_UPDATE_SENT";
    case AK_EVT_ID_FMWS_UPDATE_CONFIRMED: return "(R) - AK_EVT_ID_FMWS_UPDATE_CONFIRMED";
    case AK_EVT_ID_FMWS_UPDATE_COMMITTED: return "(R) - AK_EVT_ID_FMWS_UPDATE_COMMITTED";
    case AK_EVT_ID_DSC_DEVICE_FOUND: return "(R) - AK_EVT_ID_DSC_DEVICE_FOUND";
    case AK_EVT_ID_CC_COMMAND_SENT: return "(R) - AK_EVT_ID_CC_COMMAND_SENT";
    case AK_EVT_ID_CC_COMMAND_RECEIVED: return "(R) - AK_EVT_ID_CC_COMMAND_RECEIVED";
    case AK_EVT_ID_BDS_BULK_DATA_REQUESTED: return "(R) - AK_EVT_ID_BDS_BULK_DATA_REQUESTED";
    case AK_EVT_ID_BDS_CHUNK_DATA_SENT: return "(R) - AK_EVT_ID_BDS_CHUNK_DATA_SENT";
    case AK_EVT_ID_BDS_TRANSFER_COMPLETED: return "(R) - AK_EVT_ID_BDS_TRANSFER_COMPLETED";
    case AK_EVT_ID_BDS_MANIFEST_REQUESTED: return "(R) - AK_EVT_ID_BDS_MANIFEST_REQUESTED";
    case AK_EVT_ID_BDC_MANIFEST_RECEIVED: return "(R) - AK_EVT_ID_BDC_MANIFEST_RECEIVED";
    case AK_EVT_ID_BDC_TRANSFER_STATE_CHANGED: return "(R) - AK_EVT_ID_BDC_TRANSFER_STATE_CHANGED";
    case AK_EVT_ID_BDC_BULK_DATA_RECEIVED: return "(R) - AK_EVT_ID_BDC_BULK_DATA_RECEIVED";
    case AK_EVT_ID_BDC_BULK_DATA_NOTIFIED: return "(R) - AK_EVT_ID_BDC_BULK_DATA_NOTIFIED";
    default: return nullptr;
    }
}

// The event may come from any caller of this exported function: every length a record claims
// is held to what the record can carry, so an application that trusts it stays inside.
template <typename T>
void bound(T& length, size_t max) {
    // max must be representable in T. A length of 200 against a max of 64 becomes 64, and one of
    // 64 stays.
    if (length > max) length = static_cast<T>(max);
}
void sanitize(zelAK_manifest_t& m) { bound(m.identifierLength, ZELAK_MANIFEST_ID_LEN); }
void sanitize(zelAK_metadata_t& m) { bound(m.length, ZELAK_METADATA_LEN); }
void sanitize(zelAK_manifestOptions_t& o) { bound(o.length, ZELAK_MANIFEST_OPTIONS_LEN); }
void sanitize(zelAK_checksum_t& c) { bound(c.length, ZELAK_CHECKSUM_LEN); }
// An entry holds two records, each with its own length, so both are bounded.
void sanitize(zelAK_manifestEntry_t& e) {
    sanitize(e.manifest);
    sanitize(e.metadata);
}
void sanitize(zelAK_firmwareInfo_t& i) { bound(i.componentCount, ZELAK_FW_MAX_COMPONENTS); }
void sanitize(zelAK_discoveredPeer_t& p) { bound(p.advertisementLength, sizeof p.advertisement); }
// Chosen for types without an overload of their own, such as int32_t. A new record type with a
// length needs an overload above, or recordAt would hand its length on unchanged.
template <typename T>
void sanitize(T&) {}

// Copies a whole T from the payload and bounds the copy, leaving the event as it was. The event's
// length is not consulted: callers that must tell an absent record from an empty one test it
// themselves. The offset is not checked either, so callers pass offsets at which a T fits.
template <typename T>
T recordAt(const AKClientProxy_message_t* e, size_t offset) {
    T value;
    std::memcpy(&value, e->payload + offset, sizeof value);
    sanitize(value);
    return value;
}

// Takes 64 bits so that signed and unsigned lengths both arrive unchanged. With a max of 100, -1
// gives 0, 40 gives 40 and 130 gives 100.
size_t clampLength(int64_t n, size_t max) {
    if (n < 0) return 0;
    return static_cast<size_t>(n) < max ? static_cast<size_t>(n) : max;
}

// The state event: creates, updates or removes the peer, then reports it.
void deviceState(zelAK_client_t* client, const AKClientProxy_message_t* e,
                 const zelAK_clientCallbacks_t& cb, void* user) {
    // Entered with the framework mutex held, and each path out of here releases it before
    // returning. The callback runs without it.
    int32_t state = e->valueB;
    zelAK_peer_t* peer = findLivePeer(e->peerId, client);
    if (state != ZELAK_PEER_STATE_REMOVED) {
        if (peer == nullptr) {
            peer = zelAK_peer_init(e->peerId, client);
            // A peer that could not be added is in no list, so nothing else would free it. It is
            // freed here, and the null pointer then skips both the update and the callback.
            if (peer != nullptr && !addPeer(peer, "AKClientProxy_Received")) {
                zelAK_peer_deinit(peer);
                peer = nullptr;
            }
        }
        if (peer != nullptr) {
            zelAK_peer_t record = recordAt<zelAK_peer_t>(e, 0);
            // The record crossed as bytes: its pointers mean nothing here.
            record.firmwareInformation = nullptr;
            record.firmwarePreferences = nullptr;
            zelAK_updatePeer(peer, &record);
            zelAK_setPeerState(peer, state);
        }
        KIROKit_Mutex_Release();
        if (peer != nullptr && cb.peerStateChanged != nullptr)
            cb.peerStateChanged(client, user, e->result, peer, state);
        return;
    }
    // Removal of a peer that is unknown or already being removed is not reported.
    if (peer == nullptr) {
        KIROKit_Mutex_Release();
        return;
    }
    // Marked first but left in the list while the callback runs. Lookups for live peers pass over
    // it from now on, so a second removal event for the same id finds nothing, and the application
    // can still read the record during the callback.
    peer->valid = 0;
    KIROKit_Mutex_Release();
    if (cb.peerStateChanged != nullptr) cb.peerStateChanged(client, user, e->result, peer, 0);
    // The mutex was free during the callback, so the list has to be consulted again before
    // anything is freed.
    KIROKit_Mutex_Acquire();
    // A deinit or a loss of the service may have taken the record meanwhile; then it was freed
    // there.
    bool mine = removePeer(peer);
    KIROKit_Mutex_Release();
    // Freed only when this call took the record out of the list. Otherwise whoever took it out has
    // freed it, and this would be a second free.
    if (mine) zelAK_peer_deinit(peer);
}

} // namespace

// Works in two passes over the event type. The first, under the framework mutex, updates the
// registry and takes the contexts of finished sends. The second, after the mutex is released,
// calls the application. An event that needs both has a case in each switch. Every path returns 0,
// so the result does not tell whether a callback ran.
extern "C" int AKClientProxy_Received(zelAK_client_t* client, AKClientProxy_message_t* e) {
    if (client == nullptr || e == nullptr) return 0;
    const char* name = eventName(e->type);
    if (name == nullptr) return 0;
    logText(ANDROID_LOG_INFO, name);

    KIROKit_Mutex_Acquire();
    // The pointer may have gone stale since the caller loaded it. It is only compared here, and
    // nothing reads through it until it is found live.
    if (!isLiveClient(client)) {
        KIROKit_Mutex_Release();
        return 0;
    }
    // Made before the mutex is released and destroyed when the function returns, so it covers the
    // callbacks as well. Were it made after the release, a deinit could slip in between and not
    // wait for this delivery.
    const DeliveryMark mark(client);
    // Copied by value, so the callbacks used after the mutex is released are the ones that were
    // set when the client was found live.
    const zelAK_clientCallbacks_t cb = client->callbacks;
    void* const user = client->userContext;

    // Has to come before the peer lookup: a discovered accessory need not have a peer, and the
    // null check further down would drop the event.
    if (e->type == AK_EVT_ID_DSC_DEVICE_FOUND) {
        KIROKit_Mutex_Release();
        zelAK_discoveredPeer_t found = recordAt<zelAK_discoveredPeer_t>(e, 0);
        if (cb.peerDiscovered != nullptr) cb.peerDiscovered(client, user, &found);
        return 0;
    }
    // Handled apart because this event may create the peer that others require, and because
    // deviceState releases the mutex itself.
    if (e->type == AK_EVT_ID_CMN_DEVICE_STATE) {
        deviceState(client, e, cb, user);
        return 0;
    }

    zelAK_peer_t* peer = findLivePeer(e->peerId, client);
    int32_t context = 0;
    switch (e->type) {
    case AK_EVT_ID_CMN_DATA_SENT:
        // Taken even when the peer is gone, so the entry does not linger in the list although no
        // callback follows. Tags are compared by their low 8 bits: 261 matches an entry with tag
        // 5, as 261 - 256 = 5.
        context = takeContext(client->pendingDataSends, e->valueB);
        break;
    case AK_EVT_ID_FMWS_UPDATE_SENT:
        context = takeContext(client->pendingFirmwareUpdates, e->valueB);
        break;
    case AK_EVT_ID_CC_COMMAND_SENT:
        context = takeContext(client->pendingCustomCommands, e->valueB);
        break;
    case AK_EVT_ID_FMWS_INFORMATION_RECEIVED:
        if (peer != nullptr) {
            zelAK_firmwareInfo_t info = recordAt<zelAK_firmwareInfo_t>(e, 0);
            zelAK_setPeerFirmwareInformation(peer, &info);
        }
        break;
    case AK_EVT_ID_FMWS_PREFERENCES_RECEIVED:
        if (peer != nullptr) {
            zelAK_firmwarePreferences_t prefs = recordAt<zelAK_firmwarePreferences_t>(e, 0);
            zelAK_setPeerFirmwarePreferences(peer, &prefs);
        }
        break;
    case AK_EVT_ID_BDC_MANIFEST_RECEIVED:
        OSLog_Info("bdc_manifest_received %d",
                   static_cast<uint8_t>(e->length / sizeof(zelAK_manifestEntry_t)));
        break;
    default:
        break;
    }
    KIROKit_Mutex_Release();
    // Stops only after the registry work, so an event for an unknown peer still removes its
    // pending entry. The callbacks below can rely on a peer that is not null.
    if (peer == nullptr) return 0;

    switch (e->type) {
    case AK_EVT_ID_CMN_DATA_SENT:
        if (cb.dataSent) cb.dataSent(client, user, e->result, context);
        break;
    case AK_EVT_ID_CMN_DATA_RECEIVED:
        if (cb.dataReceived) {
            zelAK_data_t data{};
            data.peer = peer;
            data.blockValue = e->valueA;
            // The length field can claim more than the payload holds, so it is capped before the
            // application uses it to read bytes.
            data.length = static_cast<uint16_t>(clampLength(e->length, AK_PROXY_PAYLOAD_LEN));
            // Points into the event itself rather than to a copy, so an application that needs the
            // data later must copy it during the callback.
            data.bytes = e->payload;
            data.flag = 0;
            cb.dataReceived(client, user, &data);
        }
        break;
    case AK_EVT_ID_FMWS_INFORMATION_RECEIVED:
        if (cb.firmwareInformationReceived) {
            // Read again from the event instead of from the peer, whose stored information may be
            // changed by another thread now that the mutex is released.
            zelAK_firmwareInfo_t info = recordAt<zelAK_firmwareInfo_t>(e, 0);
            cb.firmwareInformationReceived(client, user, peer, &info);
        }
        break;
    case AK_EVT_ID_FMWS_PREFERENCES_RECEIVED:
        if (cb.firmwarePreferencesReceived) {
            zelAK_firmwarePreferences_t prefs = recordAt<zelAK_firmwarePreferences_t>(e, 0);
            cb.firmwarePreferencesReceived(client, user, peer, &prefs, e->result);
        }
        break;
    case AK_EVT_ID_FMWS_UPDATE_SENT:
        if (cb.firmwareComponentUpdateSent)
            cb.firmwareComponentUpdateSent(client, user, peer, e->result, context);
        break;
    case AK_EVT_ID_FMWS_UPDATE_CONFIRMED:
        if (cb.firmwareUpdateConfirmed)
            cb.firmwareUpdateConfirmed(client, user, peer, e->valueB != 0);
        break;
    case AK_EVT_ID_FMWS_UPDATE_COMMITTED:
        if (cb.firmwareCommitConfirmed)
            cb.firmwareCommitConfirmed(client, user, peer, e->valueB != 0);
        break;
    case AK_EVT_ID_CC_COMMAND_SENT:
        if (cb.customCommandSent) cb.customCommandSent(client, user, peer, e->result, context);
        break;
    case AK_EVT_ID_CC_COMMAND_RECEIVED:
        // The callback carries the length in 8 bits, as the accessory side does.
        if (cb.customCommandReceived)
            cb.customCommandReceived(client, user, peer, static_cast<uint16_t>(e->valueB),
                                     static_cast<uint8_t>(e->length), e->payload);
        break;
    case AK_EVT_ID_BDS_BULK_DATA_REQUESTED:
        if (cb.bdsBulkDataRequested) {
            zelAK_manifest_t m = recordAt<zelAK_manifest_t>(e, 0);
            // The flag is the single byte behind the 24-byte manifest, where
            // bds_transfer_requested_cb put it.
            cb.bdsBulkDataRequested(client, user, peer, &m, static_cast<uint16_t>(e->valueB),
                                    e->payload[24] != 0);
        }
        break;
    case AK_EVT_ID_BDS_CHUNK_DATA_SENT:
        if (cb.bdsChunkSent) {
            zelAK_manifest_t m = recordAt<zelAK_manifest_t>(e, 0);
            cb.bdsChunkSent(client, user, peer, &m, e->valueB, e->result);
        }
        break;
    case AK_EVT_ID_BDS_TRANSFER_COMPLETED:
        if (cb.bdsTransferCompleted) {
            zelAK_manifest_t m = recordAt<zelAK_manifest_t>(e, 0);
            // Read even when the event has no checksum, which is harmless because the length
            // decides what is passed on. A length of sizeof m gives null, and anything greater
            // gives the record.
            zelAK_checksum_t checksum = recordAt<zelAK_checksum_t>(e, sizeof m);
            cb.bdsTransferCompleted(client, user, peer, &m, e->result,
                                    e->length > sizeof m ? &checksum : nullptr);
        }
        break;
    case AK_EVT_ID_BDS_MANIFEST_REQUESTED:
        if (cb.bdsManifestRequested) {
            zelAK_manifestOptions_t options = recordAt<zelAK_manifestOptions_t>(e, 0);
            // A length of 0 stands for a request without options and becomes a null pointer.
            cb.bdsManifestRequested(client, user, peer, e->valueB,
                                    e->length != 0 ? &options : nullptr);
        }
        break;
    case AK_EVT_ID_BDC_MANIFEST_RECEIVED: {
        constexpr size_t kMax = AK_PROXY_PAYLOAD_LEN / sizeof(zelAK_manifestEntry_t);
        uint8_t count = static_cast<uint8_t>(e->length / sizeof(zelAK_manifestEntry_t));
        if (cb.bdcManifestReceived) {
            zelAK_manifestEntry_t entries[kMax];
            // Bounds the count by the array's size as well, since the length field may claim more
            // entries than the payload holds. Only the first n entries are filled. The rest stay
            // uninitialised, and the list's count keeps the application away from them.
            size_t n = std::min<size_t>(count, kMax);
            for (size_t i = 0; i < n; ++i)
                entries[i] = recordAt<zelAK_manifestEntry_t>(e, i * sizeof entries[0]);
            zelAK_manifestList_t list{static_cast<uint8_t>(n), entries};
            cb.bdcManifestReceived(client, user, peer, &list);
        }
        break;
    }
    case AK_EVT_ID_BDC_TRANSFER_STATE_CHANGED:
        if (cb.bdcTransferStateChanged) {
            zelAK_manifest_t m = recordAt<zelAK_manifest_t>(e, 0);
            cb.bdcTransferStateChanged(client, user, peer, &m, e->result);
        }
        break;
    case AK_EVT_ID_BDC_BULK_DATA_RECEIVED:
        if (cb.bdcBulkDataReceived) {
            // Must stay equal to kBulkDataOffset in the glue, which writes the data there. The
            // offsets 24, 28, 32 and 36 below are likewise a layout both sides share.
            constexpr size_t kDataOffset = 172;
            zelAK_bulkData_t bulk{};
            bulk.manifest = recordAt<zelAK_manifest_t>(e, 0);
            bulk.second = recordAt<int32_t>(e, 24);
            bulk.first = recordAt<int32_t>(e, 28);
            // The size comes from the payload and may be any 32-bit value. A negative one becomes
            // 0, and a large one is cut so that the data ends with the payload.
            bulk.length = static_cast<int32_t>(
                clampLength(recordAt<int32_t>(e, 32), AK_PROXY_PAYLOAD_LEN - kDataOffset));
            bulk.metadata = recordAt<zelAK_metadata_t>(e, 36);
            bulk.data = e->payload + kDataOffset;
            cb.bdcBulkDataReceived(client, user, peer, &bulk);
        }
        break;
    case AK_EVT_ID_BDC_BULK_DATA_NOTIFIED:
        if (cb.bdcBulkDataNotified) {
            zelAK_manifest_t m = recordAt<zelAK_manifest_t>(e, 0);
            cb.bdcBulkDataNotified(client, user, peer, &m);
        }
        break;
    default:
        break;
    }
    return 0;
}

namespace akvela {

// Records the thread as well as the client, so that a wait started from inside a callback can
// recognise its own delivery.
DeliveryMark::DeliveryMark(const zelAK_client_t* client) : mClient(client) {
    std::lock_guard<std::mutex> guard(deliveries().lock);
    deliveries().running.emplace_back(client, std::this_thread::get_id());
}

DeliveryMark::~DeliveryMark() {
    Deliveries& d = deliveries();
    std::lock_guard<std::mutex> guard(d.lock);
    // Removes one entry only. When deliveries are nested, two equal entries exist, and the outer
    // one must remain until its own mark is destroyed. Which of the two goes makes no difference.
    const auto mine = std::find(d.running.begin(), d.running.end(),
                                std::make_pair(mClient, std::this_thread::get_id()));
    if (mine != d.running.end()) d.running.erase(mine);
    // Wakes all waiters, because they may be waiting for different clients and each has to test
    // its own condition again.
    d.done.notify_all();
}

void waitForDeliveries(const zelAK_client_t* client) {
    Deliveries& d = deliveries();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(d.lock);
    // With (A, T1), (A, T2) and (B, T3) running, a wait for A on thread T1 lasts only until (A,
    // T2) is gone. The framework mutex must be free meanwhile: deviceState takes it again after
    // its callback while its mark still stands, so a waiter holding it would block the very
    // delivery it waits for.
    d.done.wait(guard, [&] {
        return std::none_of(d.running.begin(), d.running.end(), [&](const auto& entry) {
            return entry.first == client && entry.second != self;
        });
    });
}

} // namespace akvela
