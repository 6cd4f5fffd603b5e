// Reports of any shape from the service, and raw event messages, through event delivery to a
// client whose callbacks read every byte they are given.
#include "ClientInternal.h"
#include "PeerRegistry.h"

#include <ak/AKClientProxyGlue.h>

#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tk = talvane::talvanekiro;

namespace {

// A forward-only cursor over one fuzz input. Reading past the end yields zeros instead of failing,
// so a truncated record still decodes into a complete call.
class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    // Big-endian, most significant byte first: 00 00 01 02 gives 258. Bytes missing at the end of
    // the input count as zero.
    int32_t int32() {
        int32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }
    // A length that may run past what the record or event holds.
    std::vector<uint8_t> bytes() {
        size_t n = byte();
        // A length byte below 0x80 is taken as it is; with the top bit set, the low seven bits
        // count units of 64. So 0x81 means 64, 0xC1 means 4160, already more than the 4096 bytes
        // of an event payload, and 0xFF means 8128.
        if (n & 0x80) n = (n & 0x7F) * 64;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n && mPos < mSize; ++i) out.push_back(mData[mPos++]);
        // Pads with zeros when the input ran out early, so the vector keeps the length that was
        // claimed.
        out.resize(n);
        return out;
    }
    tk::BulkDataManifest manifest() {
        // Identifier and category go into locals because C++ leaves the evaluation order of
        // arguments open; only one read remains inside the constructor call.
        std::vector<uint8_t> id = bytes();
        int32_t category = int32();
        return tk::BulkDataManifest(id, category, bytes());
    }
    bool done() const { return mPos >= mSize; }
    size_t left() const { return mSize - mPos; }
    // Does not move the cursor; whoever copies from here has to consume the bytes separately.
    const uint8_t* rest() const { return mData + mPos; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Volatile, so the compiler cannot drop the sums in touch and with them the reads they stand for.
volatile uint32_t gSink;

// Reads each of the n bytes, so a pointer or length that overstates its buffer turns into a real
// out-of-bounds read. With n of 0 the pointer is not followed.
void touch(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += b[i];
    gSink = gSink + sum;
}

zelAK_clientCallbacks_t readingCallbacks() {
    zelAK_clientCallbacks_t t{};
    t.dataReceived = [](zelAK_client_t*, void*, const zelAK_data_t* d) { touch(d->bytes, d->length); };
    t.firmwareInformationReceived = [](zelAK_client_t*, void*, zelAK_peer_t*,
                                       const zelAK_firmwareInfo_t* i) { touch(i, sizeof *i); };
    t.firmwarePreferencesReceived = [](zelAK_client_t*, void*, zelAK_peer_t*,
                                       const zelAK_firmwarePreferences_t* p,
                                       int) { touch(p, sizeof *p); };
    t.peerDiscovered = [](zelAK_client_t*, void*, const zelAK_discoveredPeer_t* p) {
        touch(p, sizeof *p);
    };
    t.customCommandReceived = [](zelAK_client_t*, void*, zelAK_peer_t*, uint16_t, uint8_t n,
                                 const uint8_t* b) { touch(b, n); };
    t.bdsManifestRequested = [](zelAK_client_t*, void*, zelAK_peer_t*, int,
                                const zelAK_manifestOptions_t* o) {
        // The options may be absent, as may the checksum of a completed transfer, hence the null
        // checks.
        if (o) touch(o->bytes, o->length);
    };
    t.bdsTransferCompleted = [](zelAK_client_t*, void*, zelAK_peer_t*, const zelAK_manifest_t* m,
                                int, const zelAK_checksum_t* c) {
        touch(m->identifier, m->identifierLength);
        if (c) touch(c->bytes, c->length);
    };
    t.bdcManifestReceived = [](zelAK_client_t*, void*, zelAK_peer_t*,
                               const zelAK_manifestList_t* l) {
        for (uint8_t i = 0; i < l->count; ++i) {
            touch(l->entries[i].manifest.identifier, l->entries[i].manifest.identifierLength);
            touch(l->entries[i].metadata.bytes, l->entries[i].metadata.length);
        }
    };
    t.bdcBulkDataReceived = [](zelAK_client_t*, void*, zelAK_peer_t*, const zelAK_bulkData_t* d) {
        touch(d->data, static_cast<size_t>(d->length));
        touch(d->metadata.bytes, d->metadata.length);
    };
    return t;
}

// A ready client and its proxy assembled by hand, so that events can be delivered with no service
// registration behind them.
struct World {
    zelAK_client_t client{};
    AKClientProxy_t proxy{};
    World() {
        client.state = ZELAK_CLIENT_STATE_READY;
        client.callbacks = readingCallbacks();
        client.pendingDataSends = OSList_Init();
        client.pendingFirmwareUpdates = OSList_Init();
        client.pendingCustomCommands = OSList_Init();
        proxy.client = &client;
        // The glue functions deliver to the client of this proxy, so it has to be set before the
        // first report.
        tk::clientProxy = &proxy;
        // The framework mutex guards the peer registry. It is not recursive, so it is released
        // before any event is delivered.
        KIROKit_Mutex_Acquire();
        akvela::addLiveClient(&client);
        // Peer 1 is the number that the accessory and the raw events below also carry.
        akvela::addPeer(zelAK_peer_init(1, &client), "fuzz");
        KIROKit_Mutex_Release();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    // Built on the first accepted input and kept for the life of the process, so peers and pending
    // lists carry over from one input to the next.
    static World world;
    Input in(data, size);
    const tk::Accessory accessory(1, 0, android::String16(""));
    // Each pass consumes at least the selector byte, so the loop ends even when the records read
    // nothing but padding.
    while (!in.done()) {
        // Selectors 14 and 15 both fall to the default, which gives raw events two of the sixteen
        // values.
        switch (in.byte() % 16) {
        case 0: tk::data_received_cb(accessory, in.int32(), in.bytes()); break;
        case 1: tk::message_received_cb(accessory, in.int32(), in.bytes()); break;
        case 2: tk::data_sent_cb(accessory, in.int32(), in.int32()); break;
        case 3: {
            tk::FirmwareInformation info(in.int32(), android::String16("n"), android::String16("l"));
            for (uint8_t i = 0, n = in.byte(); i < n; ++i)
                info.addComponent(tk::FirmwareComponent(i, android::String16("component-name")));
            tk::fw_info_received_cb(accessory, info);
            break;
        }
        case 4: {
            std::vector<uint8_t> adv = in.bytes();
            tk::peer_found_cb(tk::DiscoveredAccessory(android::String16("u"), android::String16("n"),
                                                      android::String16("a"), 0, in.int32(), 0, 0,
                                                      in.byte() % 3, adv, in.int32()));
            break;
        }
        case 5: tk::bds_transfer_requested_cb(accessory, in.manifest(), in.int32(), in.byte()); break;
        case 6: tk::bds_block_sent_cb(accessory, in.manifest(), in.int32(), in.int32()); break;
        case 7: {
            tk::BulkDataManifest m = in.manifest();
            tk::bds_transfer_completed_cb(accessory, m, in.int32(), in.bytes());
            break;
        }
        case 8: tk::bds_manifest_requested_cb(accessory, in.int32(), in.bytes()); break;
        case 9: {
            std::vector<tk::BulkDataManifest> list;
            // At most 31 manifests; the count is read once, before the first of them.
            for (uint8_t i = 0, n = in.byte() % 32; i < n; ++i) list.push_back(in.manifest());
            tk::bdc_manifeste_received_cb(accessory, list);
            break;
        }
        case 10: tk::bdc_transfer_state_changed_cb(accessory, in.manifest(), in.int32()); break;
        case 11: {
            // Locals fix the order of the fields in the input; the metadata is the one read left
            // in the call.
            tk::BulkDataManifest m = in.manifest();
            int32_t first = in.int32();
            int32_t second = in.int32();
            std::vector<uint8_t> bytes = in.bytes();
            tk::bdc_data_received_cb(accessory, m, first, second, bytes, in.bytes());
            break;
        }
        case 12: tk::bdc_data_available_cb(accessory, in.manifest()); break;
        case 13: tk::fw_component_update_sent_cb(accessory, in.int32(), in.int32()); break;
        default: {
            // A raw event: whatever its fields claim, delivery stays inside the message.
            AKClientProxy_message_t event;
            // Fields the input is too short to fill stay zero.
            std::memset(&event, 0, sizeof event);
            size_t n = in.left() < sizeof event ? in.left() : sizeof event;
            std::memcpy(&event, in.rest(), n);
            // Moves the cursor past the copied bytes, at most 4116 of them, so the next selector
            // follows the event.
            for (size_t i = 0; i < n; ++i) in.byte();
            // A raw device-state event may only report the connected state, since the client and
            // its peer are shared with later inputs.
            if (event.type == AK_EVT_ID_CMN_DEVICE_STATE) event.valueB = ZELAK_PEER_STATE_CONNECTED;
            event.peerId = 1;
            // Bypasses the glue, so type, length and payload arrive just as the input has them.
            AKClientProxy_Received(&world.client, &event);
            break;
        }
        }
    }
    return 0;
}
