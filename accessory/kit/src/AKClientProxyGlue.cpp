// The service's reports as events. A report that does not fit the event or the record it
// becomes is dropped with a line saying so, rather than cut into something the accessory never
// sent.
#include "ClientInternal.h"
#include "PeerRecords.h"

#include <ak/AKClientProxyGlue.h>

#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <android/log.h>

#include <cstddef>
#include <cstring>

namespace talvane {
namespace talvanekiro {
namespace {

// Turns callbacks from the accessory service into flat messages and passes them to
// AKClientProxy_Received on the calling thread. A callback builds an Event on its stack, puts
// numbers into header fields and records or bytes into the payload, then calls deliver, which
// finds the client through the shared clientProxy pointer. A change of the client state builds no
// event: it updates currentState and may go straight to AKClientProxy_DisconnectedCb. The payload
// offsets written here must match those the receiving function reads. The tables at the end expose
// the callbacks by position.
constexpr const char* kTag = "KIRO_AKClientProxy";
constexpr size_t kManifestEntryLen = sizeof(zelAK_manifestEntry_t);
// The division drops a remainder, so a list of this many entries still ends inside the payload.
// The receiving side sizes its array by the same division.
constexpr size_t kMaxManifestEntries = AK_PROXY_PAYLOAD_LEN / kManifestEntryLen;
// Bulk data follows the manifest, the two numbers, the length and the metadata.
constexpr size_t kBulkDataOffset = 172;
// Data of exactly this size ends on the payload's last byte.
constexpr size_t kMaxBulkData = AK_PROXY_PAYLOAD_LEN - kBulkDataOffset;

// The fields of an event before its payload.
constexpr size_t kEventHeaderLen = offsetof(AKClientProxy_message_t, payload);

struct Event {
    AKClientProxy_event_t buffer;
    // Refers into this object's own buffer. A copied Event would keep referring to the buffer of
    // the one it was copied from, so events are passed by reference.
    AKClientProxy_message_t& m = buffer.message;
    // The whole payload is cleared because the receiver copies complete records out of it, in
    // several cases without looking at the length. Bytes no callback wrote must therefore read as
    // 0.
    explicit Event(int32_t id) {
        std::memset(&buffer, 0, sizeof buffer);
        m.type = id;
    }
    // The id is narrowed to the 16 bits by which the receiver looks the peer up.
    Event(int32_t id, const Accessory& accessory) : Event(id) {
        m.peerId = static_cast<uint16_t>(accessory.getDeviceId());
    }
    // An event of header fields only: its payload length stays 0, so nothing reads the payload,
    // and clearing 4 KiB of it would cost more than the rest of building the event.
    struct HeaderOnly {};
    Event(HeaderOnly, int32_t id, const Accessory& accessory) {
        // The payload stays uninitialised here. A callback that puts a manifest in it must use the
        // constructor above, even when it leaves the length at 0.
        std::memset(&buffer, 0, kEventHeaderLen);
        m.type = id;
        m.peerId = static_cast<uint16_t>(accessory.getDeviceId());
    }
    // Copies value to a fixed payload offset, with memcpy because the offset need not suit T's
    // alignment. There is no bounds check, so the caller must know that offset plus size stays
    // inside the payload. The length is not changed: callers that use put directly set it
    // themselves.
    template <typename T>
    void put(size_t offset, const T& value) {
        std::memcpy(m.payload + offset, &value, sizeof value);
    }
    void putBytes(size_t offset, const std::vector<uint8_t>& bytes) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(m.payload + offset, bytes.data(), bytes.size());
    }
    // Put after what length already counts, and counted too.
    template <typename T>
    void append(const T& value) {
        // The old length is the write position, so it may only grow after the copy. With a 24-byte
        // manifest already counted, the value lands at offset 24.
        put(m.length, value);
        m.length = static_cast<uint16_t>(m.length + sizeof value);
    }
    void appendBytes(const std::vector<uint8_t>& bytes) {
        putBytes(m.length, bytes);
        m.length = static_cast<uint16_t>(m.length + bytes.size());
    }
};

// Delivery is synchronous: the callbacks run before this returns, which is why an event on the
// caller's stack is enough. Without a proxy or a client the event is dropped. The client loaded
// here may be gone a moment later, so AKClientProxy_Received checks it again under the framework
// mutex.
void deliver(Event& event) {
    AKClientProxy_t* proxy = __atomic_load_n(&clientProxy, __ATOMIC_ACQUIRE);
    if (proxy == nullptr) return;
    zelAK_client_t* client = __atomic_load_n(&proxy->client, __ATOMIC_ACQUIRE);
    if (client != nullptr) AKClientProxy_Received(client, &event.m);
}

// A length equal to max passes. Callers test before they copy, because the copying methods of
// Event do not.
bool fits(const char* function, const char* what, size_t length, size_t max) {
    if (length <= max) return true;
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "%s() - %s %d - Max %d", function, what,
                        static_cast<int>(length), static_cast<int>(max));
    return false;
}

// The answer to a send: its status and the tag the send returned.
void deliverSent(int32_t id, const Accessory& accessory, int status, int tag) {
    Event event(Event::HeaderOnly{}, id, accessory);
    event.m.result = status;
    // The receiver looks for the tag in valueB to find the pending send and the application
    // context stored with it.
    event.m.valueB = tag;
    deliver(event);
}

void deliverConfirmed(int32_t id, const Accessory& accessory, bool confirmed) {
    Event event(Event::HeaderOnly{}, id, accessory);
    event.m.valueB = confirmed ? 1 : 0;
    deliver(event);
}

// The manifest at payload 0; false (logged) when its identifier does not fit.
bool putManifest(Event& event, const char* function, const BulkDataManifest& manifest,
                 size_t offset = 0) {
    zelAK_manifest_t record;
    if (!akvela::buildManifestRecord(manifest, &record)) {
        // Called only for its log line, as the result is already known to be false.
        fits(function, "Invalid ID size", manifest.getIdentifier().size(), ZELAK_MANIFEST_ID_LEN);
        return false;
    }
    // The record is not counted in the event's length. Events that carry nothing else go out with
    // length 0, and the receiver still reads the manifest at offset 0. A callback that appends
    // something must first set the length to the record's size, or the append would overwrite the
    // manifest.
    event.put(offset, record);
    return true;
}

} // namespace

void client_state_changed_cb(int state) {
    // Exchanging in one step gives each of two concurrent reports its own previous value, so a
    // single drop to 0 is not seen as a disconnection by both.
    int previous = __atomic_exchange_n(&currentState, state, __ATOMIC_ACQ_REL);
    __android_log_print(ANDROID_LOG_DEBUG, kTag,
                        "client_state_changed_cb current state = %d, new state = %d", previous,
                        state);
    // Only the change from nonzero to 0 counts as a disconnection: 2 to 0 goes on, while 0 to 0
    // and 0 to 2 stop here.
    if (state != 0 || previous == 0) return;
    AKClientProxy_t* proxy = __atomic_load_n(&clientProxy, __ATOMIC_ACQUIRE);
    if (proxy != nullptr)
        AKClientProxy_DisconnectedCb(__atomic_load_n(&proxy->client, __ATOMIC_ACQUIRE));
}

void peer_state_changed_cb(const Accessory& accessory, int state, int status) {
    Event event(AK_EVT_ID_CMN_DEVICE_STATE, accessory);
    // The translated state travels twice, in valueB and inside the peer record. The receiver
    // decides by valueB whether to create, update or remove the peer.
    int32_t kitState = akvela::kitPeerState(state);
    event.m.result = status;
    event.m.valueB = kitState;
    zelAK_peer_t record;
    akvela::buildPeerRecord(accessory, kitState, &record);
    event.append(record);
    deliver(event);
}

void data_sent_cb(const Accessory& accessory, int status, int tag) {
    deliverSent(AK_EVT_ID_CMN_DATA_SENT, accessory, status, tag);
}

void data_received_cb(const Accessory& accessory, int blockValue,
                      const std::vector<uint8_t>& data) {
    // Tested before the event is built, so an oversized report costs no clearing of the payload.
    if (!fits("data_received_cb", "Data Too Large", data.size(), AK_PROXY_PAYLOAD_LEN)) return;
    Event event(AK_EVT_ID_CMN_DATA_RECEIVED, accessory);
    event.m.valueA = blockValue;
    event.appendBytes(data);
    deliver(event);
}

void message_sent_cb(const Accessory& accessory, int status, int tag) {
    deliverSent(AK_EVT_ID_CC_COMMAND_SENT, accessory, status, tag);
}

void message_received_cb(const Accessory& accessory, int messageType,
                         const std::vector<uint8_t>& payload) {
    if (!fits("message_received_cb", "Data Too Large", payload.size(), AK_PROXY_PAYLOAD_LEN))
        return;
    Event event(AK_EVT_ID_CC_COMMAND_RECEIVED, accessory);
    event.m.valueB = messageType;
    event.appendBytes(payload);
    deliver(event);
}

void peer_found_cb(const DiscoveredAccessory& accessory) {
    // Built without an accessory, so peerId stays 0. The receiver handles this event before it
    // looks for a peer.
    Event event(AK_EVT_ID_DSC_DEVICE_FOUND);
    zelAK_discoveredPeer_t record;
    akvela::buildDiscoveredRecord(accessory, &record);
    event.append(record);
    deliver(event);
}

void fw_info_received_cb(const Accessory& accessory, const FirmwareInformation& info) {
    Event event(AK_EVT_ID_FMWS_INFORMATION_RECEIVED, accessory);
    zelAK_firmwareInfo_t record;
    akvela::buildFirmwareRecord(info, &record);
    event.append(record);
    deliver(event);
}

void fw_component_update_sent_cb(const Accessory& accessory, int status, int tag) {
    deliverSent(AK_EVT_ID_FMWS_UPDATE_SENT, accessory, status, tag);
}

void fw_component_update_confirmed_cb(const Accessory& accessory, bool confirmed) {
    deliverConfirmed(AK_EVT_ID_FMWS_UPDATE_CONFIRMED, accessory, confirmed);
}

void fw_commit_confirmed_cb(const Accessory& accessory, bool confirmed) {
    deliverConfirmed(AK_EVT_ID_FMWS_UPDATE_COMMITTED, accessory, confirmed);
}

void bds_transfer_requested_cb(const Accessory& accessory, const BulkDataManifest& manifest,
                               int requestValue, bool requestFlag) {
    Event event(AK_EVT_ID_BDS_BULK_DATA_REQUESTED, accessory);
    if (!putManifest(event, "bds_transfer_requested_cb", manifest)) return;
    event.m.valueB = requestValue;
    // 24 bytes of manifest and one byte for the flag, which sits right behind it at payload[24].
    event.m.length = 25;
    event.m.payload[24] = requestFlag ? 1 : 0;
    deliver(event);
}

void bds_block_sent_cb(const Accessory& accessory, const BulkDataManifest& manifest, int number,
                       int status) {
    Event event(AK_EVT_ID_BDS_CHUNK_DATA_SENT, accessory);
    if (!putManifest(event, "bds_block_sent_cb", manifest)) return;
    event.m.result = status;
    event.m.valueB = number;
    deliver(event);
}

void bds_transfer_completed_cb(const Accessory& accessory, const BulkDataManifest& manifest,
                               int status, const std::vector<uint8_t>& checksum) {
    const char* fn = "bds_transfer_completed_cb";
    if (!fits(fn, "Invalid checksum size", checksum.size(), ZELAK_CHECKSUM_LEN)) return;
    Event event(AK_EVT_ID_BDS_TRANSFER_COMPLETED, accessory);
    if (!putManifest(event, fn, manifest)) return;
    event.m.result = status;
    // Counts the manifest so that the checksum is appended behind it. This length alone tells the
    // receiver that there is no checksum, and a greater one that a record follows.
    event.m.length = sizeof(zelAK_manifest_t);
    if (!checksum.empty()) {
        zelAK_checksum_t record{};
        record.length = static_cast<uint16_t>(checksum.size());
        std::memcpy(record.bytes, checksum.data(), checksum.size());
        event.append(record);
    }
    deliver(event);
}

void bds_manifest_requested_cb(const Accessory& accessory, int manifestValue,
                               const std::vector<uint8_t>& options) {
    if (!fits("bds_manifest_requested_cb", "Invalid manifest options size", options.size(),
              ZELAK_MANIFEST_OPTIONS_LEN))
        return;
    Event event(AK_EVT_ID_BDS_MANIFEST_REQUESTED, accessory);
    event.m.valueB = manifestValue;
    // Without options the length stays 0, which the receiver passes on as a null pointer instead
    // of an empty record.
    if (!options.empty()) {
        zelAK_manifestOptions_t record{};
        record.length = static_cast<uint16_t>(options.size());
        std::memcpy(record.bytes, options.data(), options.size());
        event.append(record);
    }
    deliver(event);
}

void bdc_manifeste_received_cb(const Accessory& accessory,
                               const std::vector<BulkDataManifest>& manifests) {
    const char* fn = "bdc_manifeste_received_cb";
    if (!fits(fn, "Number of entry is too large", manifests.size(), kMaxManifestEntries)) return;
    Event event(AK_EVT_ID_BDC_MANIFEST_RECEIVED, accessory);
    // One entry that does not fit drops the whole list: the event is local and is delivered only
    // after the loop, so the application does not get a partial list.
    for (size_t i = 0; i < manifests.size(); ++i) {
        zelAK_manifestEntry_t entry{};
        if (!akvela::buildManifestRecord(manifests[i], &entry.manifest)) {
            fits(fn, "Invalid ID size", manifests[i].getIdentifier().size(),
                 ZELAK_MANIFEST_ID_LEN);
            return;
        }
        // Held in one vector so that the size that was checked is also the size that is copied.
        std::vector<uint8_t> data = manifests[i].getCategorySpecificData();
        if (!fits(fn, "Invalid metadata size", data.size(), ZELAK_METADATA_LEN)) return;
        entry.metadata.length = static_cast<uint16_t>(data.size());
        if (!data.empty()) std::memcpy(entry.metadata.bytes, data.data(), data.size());
        event.put(i * kManifestEntryLen, entry);
    }
    // Three entries give 3 * kManifestEntryLen, and the receiver divides by the same size to get 3
    // back. An empty list gives 0 and is still delivered.
    event.m.length = static_cast<uint16_t>(manifests.size() * kManifestEntryLen);
    deliver(event);
}

void bdc_transfer_state_changed_cb(const Accessory& accessory, const BulkDataManifest& manifest,
                                   int state) {
    Event event(AK_EVT_ID_BDC_TRANSFER_STATE_CHANGED, accessory);
    if (!putManifest(event, "bdc_transfer_state_changed_cb", manifest)) return;
    event.m.result = state;
    deliver(event);
}

void bdc_data_received_cb(const Accessory& accessory, const BulkDataManifest& manifest, int first,
                          int second, const std::vector<uint8_t>& data,
                          const std::vector<uint8_t>& metadata) {
    const char* fn = "bdc_data_received_cb";
    // Logs by itself instead of through fits because this refusal is written at error level, not
    // debug.
    if (data.size() > kMaxBulkData) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "%s() - Data Too Large %d - Max %d", fn,
                            static_cast<int>(data.size()), static_cast<int>(kMaxBulkData));
        return;
    }
    if (!fits(fn, "Invalid metadata size", metadata.size(), ZELAK_METADATA_LEN)) return;
    Event event(AK_EVT_ID_BDC_BULK_DATA_RECEIVED, accessory);
    if (!putManifest(event, fn, manifest)) return;
    // The second number comes before the first in the payload, and the receiver reads them in the
    // same order.
    event.put(24, int32_t(second));
    event.put(28, int32_t(first));
    event.put(32, int32_t(data.size()));
    zelAK_metadata_t md{};
    md.length = static_cast<uint16_t>(metadata.size());
    if (!metadata.empty()) std::memcpy(md.bytes, metadata.data(), metadata.size());
    // The record is written even when there is no metadata, and the data starts at its fixed
    // offset whatever the metadata's length.
    event.put(36, md);
    event.putBytes(kBulkDataOffset, data);
    // For 100 bytes of data the length is 172 + 100 = 272, while the number at offset 32 is 100.
    // The receiver takes the data's size from offset 32.
    event.m.length = static_cast<uint16_t>(kBulkDataOffset + data.size());
    deliver(event);
}

void bdc_data_available_cb(const Accessory& accessory, const BulkDataManifest& manifest) {
    Event event(AK_EVT_ID_BDC_BULK_DATA_NOTIFIED, accessory);
    if (!putManifest(event, "bdc_data_available_cb", manifest)) return;
    deliver(event);
}

// Filled by position. The two received callbacks share one signature, as do the two sent ones, so
// exchanging them would compile and deliver the wrong event.
zelAK_clientCallbacksAidl_t aidlCallbacks = {
    client_state_changed_cb, peer_state_changed_cb, data_received_cb,
    data_sent_cb,            message_received_cb,   message_sent_cb,
};
zelAK_discoveryCallbacksAidl_t discoveryAidlCallbacks = {peer_found_cb};
// The two confirmed callbacks have the same signature, so their order here is all that tells an
// update confirmation from a commit confirmation.
zelAK_dfuCallbacksAidl_t dfuAidlCallbacks = {
    fw_info_received_cb, fw_component_update_sent_cb, fw_component_update_confirmed_cb,
    fw_commit_confirmed_cb,
};
zelAK_bulkDataServerCallbacksAidl_t bulkDataServerAidlCallbacks = {
    bds_transfer_requested_cb, bds_block_sent_cb, bds_transfer_completed_cb,
    bds_manifest_requested_cb,
};
zelAK_bulkDataClientCallbacksAidl_t bulkDataClientAidlCallbacks = {
    bdc_manifeste_received_cb, bdc_transfer_state_changed_cb, bdc_data_received_cb,
    bdc_data_available_cb,
};

} // namespace talvanekiro
} // namespace talvane
