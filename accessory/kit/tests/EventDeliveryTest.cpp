// Event delivery without a service: the glue functions and AKClientProxy_Received run against a
// client record registered as live, just as the binder threads would drive them.
#include "ClientInternal.h"
#include "PeerRegistry.h"
#include "Recorder.h"

#include <ak/AKClientProxyGlue.h>

#include <logcapture/LogCapture.h>

#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace tk = talvane::talvanekiro;
using akvela_test::Recorder;

namespace {

// Polls about once a millisecond, up to 2000 times, because the line it waits for may be written
// by another thread. It returns on the first match, so the full two seconds or more are spent just
// when the line is missing.
bool eventuallyLogged(const kiro::testing::LogCapture& log, const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
        if (log.count("KIRONative", text) > 0) return true;
        usleep(1000);
    }
    return false;
}

// Each callback takes the framework mutex itself: had delivery kept it, they would never
// return.
void peerStateTakingTheMutex(zelAK_client_t* c, void* u, int status, zelAK_peer_t* p, int state) {
    int32_t ignored;
    // The returned state and status do not matter, only that the call comes back. The line
    // recorded next uses the state passed as an argument.
    zelAK_getPeerState(p, &ignored);
    Recorder::table().peerStateChanged(c, u, status, p, state);
}
void clientStateTakingTheMutex(zelAK_client_t* c, void* u, int state) {
    KIROKit_Mutex_Acquire();
    KIROKit_Mutex_Release();
    Recorder::table().clientStateChanged(c, u, state);
}

// Fixture that builds by hand a ready client, its proxy and its three pending lists, and puts the
// client on the live list. Tests call the glue callbacks or AKClientProxy_Received on their own
// thread and can read the recorder right after the call, since the callbacks run before it
// returns. What the recovery timer does arrives later, so those checks have to wait.
struct AkVelaEvents : ::testing::Test {
    zelAK_client_t client{};
    AKClientProxy_t proxy{};
    Recorder rec;
    kiro::testing::LogCapture log;

    AkVelaEvents() {
        // Several tests look for DEBUG lines, which a higher minimum priority would filter out
        // before they could be captured.
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        client.state = ZELAK_CLIENT_STATE_READY;
        // The client has its own callback table, so a test can replace one entry and the
        // replacement can still forward to Recorder::table().
        client.callbacks = Recorder::table();
        // This pointer comes back as the user argument of each callback, which is how the recorder
        // is found again.
        client.userContext = &rec;
        client.pendingDataSends = OSList_Init();
        client.pendingFirmwareUpdates = OSList_Init();
        client.pendingCustomCommands = OSList_Init();
        // Client and proxy point at each other, and tk::clientProxy points at the proxy. The tk
        // callbacks take no client argument, so they depend on this chain to find one.
        proxy.client = &client;
        client.proxy = &proxy;
        tk::clientProxy = &proxy;
        // The live list, the peer registry and the pending lists are shared with delivery, so the
        // tests hold the framework mutex around each add, lookup and removal.
        KIROKit_Mutex_Acquire();
        akvela::addLiveClient(&client);
        KIROKit_Mutex_Release();
    }
    ~AkVelaEvents() override {
        // The global pointer is cleared first, so no glue call can reach the members about to be
        // destroyed. Then, under the mutex, the client leaves the live list before its peers and
        // lists are freed.
        tk::clientProxy = nullptr;
        KIROKit_Mutex_Acquire();
        akvela::removeLiveClient(&client);
        while (zelAK_peer_t* p = akvela::removeFirstPeerOf(&client)) zelAK_peer_deinit(p);
        OSList_Deinit(client.pendingDataSends);
        OSList_Deinit(client.pendingFirmwareUpdates);
        OSList_Deinit(client.pendingCustomCommands);
        KIROKit_Mutex_Release();
    }
    // The registry keeps the returned pointer until a state 0 event, a loss of service or the
    // fixture's destructor removes the peer. Tests use it as a handle and must not free it.
    zelAK_peer_t* addPeer(uint16_t id) {
        zelAK_peer_t* peer = zelAK_peer_init(id, &client);
        KIROKit_Mutex_Acquire();
        EXPECT_TRUE(akvela::addPeer(peer, "test"));
        KIROKit_Mutex_Release();
        return peer;
    }
    // May be called with a handle whose peer has already been removed, so it goes through the
    // lookup and reads nothing from the peer itself.
    bool registered(zelAK_peer_t* peer) {
        KIROKit_Mutex_Acquire();
        bool found = zelAK_client_getPeer(peer) != nullptr;
        KIROKit_Mutex_Release();
        return found;
    }
    static AKClientProxy_message_t event(int32_t type, uint16_t peerId) {
        AKClientProxy_message_t e;
        // The struct starts out uninitialised. Zeroing it gives the payload and each field a test
        // leaves alone a known value, for example result 0.
        std::memset(&e, 0, sizeof e);
        e.type = type;
        e.peerId = peerId;
        return e;
    }
    // The id is what counts: it becomes the peer id of the event, so accessory(3) matches a peer
    // added with addPeer(3).
    static tk::Accessory accessory(int id) { return tk::Accessory(id, 0, android::String16("x")); }
    // With the default category, manifest({1, 2}) shows up in recorded lines as "m4:1.2": category
    // 4, then the identifier bytes. The data argument arrives as the entry's metadata.
    static tk::BulkDataManifest manifest(std::vector<uint8_t> id, int category = 4,
                                         std::vector<uint8_t> data = {}) {
        return tk::BulkDataManifest(id, category, data);
    }
};

// Takes peer 21 through connected (4), disconnected (2) and 0. The recorded line reads status, id,
// state, so result 5 with state 2 gives "peer 5 21 2".
TEST_F(AkVelaEvents, StateEventsCreateUpdateAndRemovePeers) {
    client.callbacks.peerStateChanged = peerStateTakingTheMutex;
    auto e = event(AK_EVT_ID_CMN_DEVICE_STATE, 21);
    e.result = 0;
    // The new state travels in valueB and the status in result. The payload carries the peer
    // record from which a new peer gets its name and product.
    e.valueB = ZELAK_PEER_STATE_CONNECTED;
    zelAK_peer_t record{};
    std::strcpy(record.name, "Fresh");
    record.product = 77;
    // The payload is a raw copy of a struct, so it can hold a pointer that means nothing to the
    // receiver. The new peer must take the name and product but must not follow this address.
    record.firmwareInformation = reinterpret_cast<zelAK_firmwareInfo_t*>(0x1);  // meaningless here
    std::memcpy(e.payload, &record, sizeof record);
    AKClientProxy_Received(&client, &e);
    ASSERT_TRUE(rec.waitFor("peer 0 21 4", 0)) << rec.dump();

    KIROKit_Mutex_Acquire();
    zelAK_peer_t* peer = akvela::findPeer(21, &client);
    KIROKit_Mutex_Release();
    ASSERT_NE(peer, nullptr);
    char name[16];
    int32_t state = 0, product = 0;
    EXPECT_EQ(zelAK_getPeerName(peer, name), 0);
    EXPECT_STREQ(name, "Fresh");
    EXPECT_EQ(zelAK_getPeerState(peer, &state), 0);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(zelAK_getPeerProduct(peer, &product), 0);
    EXPECT_EQ(product, 77);

    // A later state for the same id updates the same record.
    e.valueB = ZELAK_PEER_STATE_DISCONNECTED;
    e.result = 5;
    AKClientProxy_Received(&client, &e);
    EXPECT_TRUE(rec.waitFor("peer 5 21 2", 0));
    EXPECT_EQ(zelAK_getPeerState(peer, &state), 0);
    EXPECT_EQ(state, 2);

    // State 0: the callback still sees the peer, after that the handle is stale.
    e.valueB = 0;
    e.result = 0;
    // Order matters here: the callback reads the peer through its handle, so removal has to come
    // after it. Once the call has returned, the same handle is refused with status 1.
    AKClientProxy_Received(&client, &e);
    EXPECT_TRUE(rec.waitFor("peer 0 21 0", 0));
    EXPECT_FALSE(registered(peer));
    EXPECT_EQ(zelAK_getPeerState(peer, &state), 1);

    // State 0 for a peer nobody knows reports nothing.
    rec.clear();
    AKClientProxy_Received(&client, &e);
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    EXPECT_TRUE(log.contains("KIRONative", "(R) - AK_EVT_ID_CMN_DEVICE_STATE", ANDROID_LOG_INFO));
}

// Sent events take the first pending entry whose tag matches in its low 8 bits, from the list
// of their kind, even when the peer is gone.
TEST_F(AkVelaEvents, SentEventsMatchContextsInOrder) {
    addPeer(3);
    // The pointer to member selects the client's list, so one loop runs the same scenario for the
    // three kinds. The prefixes differ because the data line carries no peer id.
    const struct {
        int32_t eventId;
        OSList_t zelAK_client_t::*list;
        const char* prefix;
    } kinds[] = {
        {AK_EVT_ID_CMN_DATA_SENT, &zelAK_client_t::pendingDataSends, "dataSent "},
        {AK_EVT_ID_FMWS_UPDATE_SENT, &zelAK_client_t::pendingFirmwareUpdates, "fwSent 3 "},
        {AK_EVT_ID_CC_COMMAND_SENT, &zelAK_client_t::pendingCustomCommands, "ccSent 3 "},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.prefix);
        rec.clear();
        OSList_t list = client.*kind.list;
        KIROKit_Mutex_Acquire();
        // The arguments are list, context and tag. Contexts 11 and 12 share the low byte 0xFF, so
        // list order decides between them.
        akvela::addContext(list, 11, 0xFF);
        akvela::addContext(list, 12, 0x1FF);
        akvela::addContext(list, 13, 0x05);
        akvela::addContext(list, 14, 0x42);
        KIROKit_Mutex_Release();
        // Each send's status differs, so a status dropped or taken from elsewhere shows.
        const struct {
            // Traced by low byte: 0x1FF is 0xFF and takes 11, 0xFF takes 12, and 0x7FF finds no
            // 0xFF left and reports context 0. 0x105 is 0x05 and uses up 13, yet peer 99 is
            // unknown, so there is no callback. The next 0x05 therefore reports 0, and 0x42 takes
            // 14.
            uint16_t peer;
            int32_t tag;
            int32_t status;
            const char* context;  // null: no callback
        } sends[] = {
            {3, 0x1FF, 21, "11"}, {3, 0xFF, -22, "12"},     {3, 0x7FF, 23, "0"},
            {99, 0x105, 24, nullptr}, {3, 0x05, 25, "0"}, {3, 0x42, -26, "14"},
        };
        for (const auto& s : sends) {
            auto e = event(kind.eventId, s.peer);
            e.result = s.status;
            e.valueB = s.tag;
            AKClientProxy_Received(&client, &e);
        }
        std::vector<std::string> expected;
        for (const auto& s : sends)
            if (s.context)
                expected.push_back(std::string(kind.prefix) + std::to_string(s.status) + " " +
                                   s.context);
        EXPECT_EQ(rec.lines(), expected) << rec.dump();
        EXPECT_EQ(OSList_Get(list), nullptr) << "every entry was consumed";
    }
}

TEST_F(AkVelaEvents, EventsForUnknownPeersOrGoneClientsAreDropped) {
    addPeer(3);
    // Peer 4 was not added, so two kinds of event for it vanish. The same data for peer 3 follows
    // as a control, proving that the path works and the peer id made the difference.
    tk::data_received_cb(accessory(4), 1, {1, 2});
    tk::fw_commit_confirmed_cb(accessory(4), true);
    tk::data_received_cb(accessory(3), 1, {1, 2});
    EXPECT_EQ(rec.lines(), std::vector<std::string>{"dataReceived 3 1 2 flag 0"});

    rec.clear();
    KIROKit_Mutex_Acquire();
    // The client struct still exists and the proxy still points at it, so being off the live list
    // is enough to stop delivery. The destructor removes the client a second time, so removing an
    // absent one has to be harmless.
    akvela::removeLiveClient(&client);
    KIROKit_Mutex_Release();
    tk::data_received_cb(accessory(3), 1, {1, 2});
    // A discovery belongs to no registered peer, so this drop can come only from the check on the
    // client.
    tk::peer_found_cb(tk::DiscoveredAccessory());
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    // With no client behind the proxy, the callback must return without following the pointer.
    proxy.client = nullptr;
    tk::data_sent_cb(accessory(3), 0, 1);
    EXPECT_TRUE(rec.lines().empty());
}

TEST_F(AkVelaEvents, DataAndCustomMessages) {
    addPeer(3);
    // 4096 bytes is the largest block that is delivered. The pattern i * 7, cut to a byte, runs
    // through all 256 values before repeating, so a small shift or a lost byte shows in the
    // comparison.
    std::vector<uint8_t> block(4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    tk::data_received_cb(accessory(3), -9, block);
    ASSERT_TRUE(rec.waitFor("dataReceived 3 -9 4096 flag 0", 0)) << rec.dump();
    EXPECT_EQ(rec.lastBytes(), block);

    // Lengths travel to the application in 8 bits, as the accessory side carries them.
    std::vector<uint8_t> message(300);
    for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(i);
    // 300 does not fit in 8 bits: 300 - 256 = 44, so the application sees the first 44 bytes.
    // 0x1234 is 4660 in the recorded line.
    tk::message_received_cb(accessory(3), 0x1234, message);
    ASSERT_TRUE(rec.waitFor("ccReceived 3 4660 44", 0)) << rec.dump();
    EXPECT_EQ(rec.lastBytes(), std::vector<uint8_t>(message.begin(), message.begin() + 44));

    // What cannot fit an event is dropped with a line, never cut.
    rec.clear();
    // One byte over the limit is enough for a drop. For messages the full size is checked before
    // the 8-bit length applies: 5000 is refused rather than delivered as 5000 mod 256 = 136 bytes.
    tk::data_received_cb(accessory(3), 0, std::vector<uint8_t>(4097));
    tk::message_received_cb(accessory(3), 1, std::vector<uint8_t>(5000));
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "data_received_cb() - Data Too Large 4097 - Max 4096",
                             ANDROID_LOG_DEBUG))
        << log.dump();
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "message_received_cb() - Data Too Large 5000 - Max 4096",
                             ANDROID_LOG_DEBUG));
}

TEST_F(AkVelaEvents, FirmwareEvents) {
    zelAK_peer_t* peer = addPeer(3);
    // Each text is longer than what is kept: the names are cut to 15 characters and the locale to
    // 7. Of the 20 components the first 16 survive, so index 15 is the last one and has version
    // 100 + 15 = 115.
    tk::FirmwareInformation info(42, android::String16("a-very-long-firmware-name"),
                                 android::String16("en_US_POSIX"));
    for (int i = 0; i < 20; ++i)
        info.addComponent(tk::FirmwareComponent(100 + i, android::String16(
                                                              ("component-number-" + std::to_string(i)).c_str())));
    tk::fw_info_received_cb(accessory(3), info);
    ASSERT_TRUE(rec.waitFor("fwInfo 3 v42 n16", 0)) << rec.dump();
    EXPECT_STREQ(rec.firmware.name, "a-very-long-fir");
    EXPECT_STREQ(rec.firmware.locale, "en_US_P");
    EXPECT_STREQ(rec.firmware.components[15].name, "component-numbe");
    EXPECT_EQ(rec.firmware.components[15].version, 115);
    zelAK_firmwareInfo_t stored;
    ASSERT_EQ(zelAK_getPeerFirmwareInformation(peer, &stored), 0);
    // memcmp also covers padding and the bytes behind each terminator, so it passes only if the
    // stored record and the delivered one agree byte for byte.
    EXPECT_EQ(std::memcmp(&stored, &rec.firmware, sizeof stored), 0) << "the peer keeps a copy";

    tk::fw_component_update_confirmed_cb(accessory(3), true);
    tk::fw_commit_confirmed_cb(accessory(3), false);
    EXPECT_TRUE(rec.waitFor("fwConfirmed 3 1", 0));
    EXPECT_TRUE(rec.waitFor("fwCommitted 3 0", 0));

    // Preferences have no service report; the event itself still stores and delivers them.
    auto e = event(AK_EVT_ID_FMWS_PREFERENCES_RECEIVED, 3);
    e.result = 6;
    // The markers at 0 and 257 are read back below, so the copy has to span at least 258 bytes.
    e.payload[0] = 0xA1;
    e.payload[257] = 0xA2;
    e.payload[258] = 0xA3;
    AKClientProxy_Received(&client, &e);
    EXPECT_TRUE(rec.waitFor("fwPrefs 3 6", 0));
    zelAK_firmwarePreferences_t prefs;
    ASSERT_EQ(zelAK_getPeerFirmwarePreferences(peer, &prefs), 0);
    EXPECT_EQ(prefs.bytes[0], 0xA1);
    EXPECT_EQ(prefs.bytes[257], 0xA2);
}

TEST_F(AkVelaEvents, DiscoveryRecords) {
    // Over-long on purpose: the uuid is cut to 40 characters, the name to 31 and the 30
    // advertisement bytes to 23, making index 22 the last one kept.
    tk::DiscoveredAccessory productData(
        android::String16("0123456789012345678901234567890123456789-extra"),
        android::String16("A name longer than thirty-one bytes"), android::String16("addr"), 1, 0x55,
        0, 0, 1, std::vector<uint8_t>(30, 0xEE), -60);
    // Here the first data byte is stored but not counted: {7, 1, 2} gives advertisement[0] = 7 and
    // a length of 2 for the bytes 1 and 2.
    tk::DiscoveredAccessory app(android::String16("u"), android::String16("n"),
                                android::String16("a"), 1, 0x66, 0, 0, 2, {7, 1, 2}, -70);
    // With nothing after the first byte, the 7 is not passed on: advertisement[0] becomes 0xFF and
    // the length is 0.
    tk::DiscoveredAccessory noApp(android::String16("u"), android::String16("n"),
                                  android::String16("a"), 1, 0x77, 0, 0, 2, {7}, 5);
    tk::peer_found_cb(productData);
    tk::peer_found_cb(app);
    tk::peer_found_cb(noApp);
    // The recorded numbers are the hexadecimal arguments above in decimal: 0x55 is 85, 0x66 is 102
    // and 0x77 is 119.
    ASSERT_EQ(rec.lines(), (std::vector<std::string>{"found 85", "found 102", "found 119"}));
    const zelAK_discoveredPeer_t& p = rec.discovered[0];
    // Giving the length explicitly keeps the comparison independent of a terminator in the field.
    EXPECT_EQ(std::string(p.name, 31), "A name longer than thirty-one b");
    EXPECT_EQ(std::string(p.uuid, 40), "0123456789012345678901234567890123456789");
    EXPECT_EQ(p.beaconType, 1);
    EXPECT_EQ(p.advertisementLength, 23);
    EXPECT_EQ(p.advertisement[22], 0xEE);
    EXPECT_EQ(p.rssi, -60);
    const zelAK_discoveredPeer_t& a = rec.discovered[1];
    EXPECT_EQ(a.advertisement[0], 7);
    EXPECT_EQ(a.advertisementLength, 2);
    EXPECT_EQ(a.advertisement[1], 1);
    EXPECT_EQ(a.advertisement[2], 2);
    EXPECT_EQ(rec.discovered[2].advertisement[0], 0xFF);
    EXPECT_EQ(rec.discovered[2].advertisementLength, 0);
}

TEST_F(AkVelaEvents, BulkDataServerEvents) {
    addPeer(3);
    // 0x10005 does not survive whole: bit 16 is lost and the application sees 5. The final true is
    // recorded as 1.
    tk::bds_transfer_requested_cb(accessory(3), manifest({1, 2}), 0x10005, true);
    tk::bds_block_sent_cb(accessory(3), manifest({1, 2}), 9, -4);
    tk::bds_transfer_completed_cb(accessory(3), manifest({1, 2}), 6, {0xC1, 0xC2, 0xC3});
    // An empty checksum reaches the application as null, not as a pointer with length 0. Manifest
    // requests treat empty metadata the same way.
    tk::bds_transfer_completed_cb(accessory(3), manifest({1, 2}), 8, {});
    tk::bds_manifest_requested_cb(accessory(3), 4, {});
    tk::bds_manifest_requested_cb(accessory(3), 5, {0xD1, 0xD2});
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{
                               "bdsRequested 3 m4:1.2 5 1",
                               "bdsChunkSent 3 m4:1.2 9 -4",
                               "bdsCompleted 3 m4:1.2 6 3",
                               "bdsCompleted 3 m4:1.2 8 null",
                               "bdsManifestRequested 3 4 null",
                               "bdsManifestRequested 3 5 2",
                           }))
        << rec.dump();
    EXPECT_EQ(rec.lastBytes(), (std::vector<uint8_t>{0xD1, 0xD2}));

    rec.clear();
    // Each call goes one byte past a limit: a checksum of 33 against 32, then 17 bytes of request
    // metadata, then an identifier of 17 against 16. One oversized part drops the whole event.
    tk::bds_transfer_completed_cb(accessory(3), manifest({1}), 0, std::vector<uint8_t>(33));
    tk::bds_manifest_requested_cb(accessory(3), 5, std::vector<uint8_t>(17));
    tk::bds_block_sent_cb(accessory(3), manifest(std::vector<uint8_t>(17)), 1, 0);
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "bds_transfer_completed_cb() - Invalid checksum size 33 - Max 32"));
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "bds_block_sent_cb() - Invalid ID size 17 - Max 16"));
}

TEST_F(AkVelaEvents, BulkDataClientEvents) {
    addPeer(3);
    // The entries differ in category, identifier length and metadata, so the checks on entry 1
    // would notice fields taken from entry 0.
    tk::bdc_manifeste_received_cb(accessory(3),
                                  {manifest({1, 2}, 4), manifest({3}, 5, {9, 8, 7})});
    ASSERT_TRUE(rec.waitFor("bdcManifests 3 2", 0)) << rec.dump();
    ASSERT_EQ(rec.entries.size(), 2u);
    EXPECT_EQ(rec.entries[1].manifest.category, 5);
    EXPECT_EQ(rec.entries[1].manifest.identifierLength, 1);
    EXPECT_EQ(rec.entries[1].metadata.length, 3);
    EXPECT_EQ(rec.entries[1].metadata.bytes[2], 7);
    EXPECT_TRUE(log.contains("KIRONative", "bdc_manifest_received 2", ANDROID_LOG_INFO));

    tk::bdc_transfer_state_changed_cb(accessory(3), manifest({1, 2}), 1);
    tk::bdc_data_available_cb(accessory(3), manifest({1, 2}));
    // 3924 is the most that bulk data may carry in one event, less than the 4096 of plain data.
    std::vector<uint8_t> most(3924, 0x5A);
    // 11 and 22 are passed in this order but recorded as 22, then 11. Their different values make
    // an accidental swap visible.
    tk::bdc_data_received_cb(accessory(3), manifest({1, 2}), 11, 22, most, {0x01, 0x02});
    EXPECT_TRUE(rec.waitFor("bdcState 3 m4:1.2 1", 0));
    EXPECT_TRUE(rec.waitFor("bdcNotified 3 m4:1.2", 0));
    ASSERT_TRUE(rec.waitFor("bdcData 3 m4:1.2 22 11 3924 md2", 0)) << rec.dump();
    EXPECT_EQ(rec.lastBytes(), most);

    rec.clear();
    // Four refusals, each just past a limit: 3925 data bytes, 129 metadata bytes, 27 manifests,
    // and one manifest with 129 bytes of metadata. None may deliver a shortened version.
    tk::bdc_data_received_cb(accessory(3), manifest({1}), 0, 0, std::vector<uint8_t>(3925), {});
    tk::bdc_data_received_cb(accessory(3), manifest({1}), 0, 0, {1}, std::vector<uint8_t>(129));
    std::vector<tk::BulkDataManifest> many(27, manifest({1}));
    tk::bdc_manifeste_received_cb(accessory(3), many);
    tk::bdc_manifeste_received_cb(accessory(3), {manifest({1}, 1, std::vector<uint8_t>(129))});
    EXPECT_TRUE(rec.lines().empty()) << rec.dump();
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "bdc_data_received_cb() - Data Too Large 3925 - Max 3924",
                             ANDROID_LOG_ERROR));
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "bdc_manifeste_received_cb() - Number of entry is too large 27 - Max 26"));

    std::vector<tk::BulkDataManifest> most26(26, manifest({1}));
    // Exactly 26 entries still go through, which also shows that the refusals before it did not
    // block later events.
    tk::bdc_manifeste_received_cb(accessory(3), most26);
    EXPECT_TRUE(rec.waitFor("bdcManifests 3 26", 0));
}

TEST_F(AkVelaEvents, ServiceStateZeroBeforeAnyReportChangesNothing) {
    addPeer(3);
    // currentState is a global that outlives each test, so a test that depends on it sets its own
    // starting value.
    currentState = 0;
    tk::client_state_changed_cb(0);
    EXPECT_EQ(currentState, 0);
    EXPECT_TRUE(rec.lines().empty());
    EXPECT_TRUE(log.contains("KIRO_AKClientProxy",
                             "client_state_changed_cb current state = 0, new state = 0",
                             ANDROID_LOG_DEBUG));
    // The move from 0 to 1 is remembered in currentState, while the client, already ready, keeps
    // its state.
    tk::client_state_changed_cb(1);
    EXPECT_EQ(currentState, 1);
    EXPECT_EQ(client.state, ZELAK_CLIENT_STATE_READY);
}

// With no service behind the proxy every reconnect attempt fails: the loss reports the dropped
// peers, then the client gives up after 36 ticks.
TEST_F(AkVelaEvents, LossOfServiceDropsPeersThenGivesUp) {
    // Short timings let all 36 ticks pass well within the wait for "client 2" below.
    akvela_testing_setTimings(10, 0);
    client.callbacks.peerStateChanged = peerStateTakingTheMutex;
    client.callbacks.clientStateChanged = clientStateTakingTheMutex;
    // The expected reports follow from these states. Peers in 4 or 3 report 2 and then 0, those in
    // 2 or 1 go straight to 0, and the one in 0 reports nothing. Peers are reported in the order
    // they were added, with status 3, and the client's own change comes last.
    const struct {
        uint16_t id;
        int32_t state;
    } peers[] = {{7, 4}, {9, 2}, {5, 3}, {6, 0}, {8, 1}};
    for (const auto& p : peers) addPeer(p.id)->state = p.state;
    KIROKit_Mutex_Acquire();
    // The loss empties these lists without a sent callback: the expected lines below hold only
    // peer and client reports.
    akvela::addContext(client.pendingDataSends, 1, 1);
    akvela::addContext(client.pendingCustomCommands, 2, 2);
    KIROKit_Mutex_Release();
    // The loss is noticed as a change from 1 to 0. Starting from 0, the call below would do
    // nothing.
    currentState = 1;

    tk::client_state_changed_cb(0);
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{"peer 3 7 2", "peer 3 7 0", "peer 3 9 0",
                                                     "peer 3 5 2", "peer 3 5 0", "peer 3 8 0",
                                                     "client 1"}))
        << rec.dump();
    EXPECT_EQ(currentState, 0);
    EXPECT_EQ(OSList_Get(client.pendingDataSends), nullptr);
    EXPECT_EQ(OSList_Get(client.pendingCustomCommands), nullptr);
    KIROKit_Mutex_Acquire();
    EXPECT_EQ(akvela::findPeer(6, &client), nullptr) << "peers in state 0 go silently";
    KIROKit_Mutex_Release();
    EXPECT_TRUE(log.contains("KIRONative", "Proxy Reconnect Timer Started", ANDROID_LOG_ERROR));

    ASSERT_TRUE(rec.waitFor("client 2", 20000)) << rec.dump();
    EXPECT_EQ(rec.count("client 1"), 1u);
    EXPECT_EQ(rec.count("client 2"), 1u);
    EXPECT_EQ(client.state, ZELAK_CLIENT_STATE_FAILED);
    // The first 35 failed attempts each log a retry. The 36th logs the maximum instead and moves
    // the client to its failed state.
    EXPECT_EQ(log.count("KIRONative", "Proxy Failed to Reconnect... Retrying", ANDROID_LOG_ERROR),
              35u);
    EXPECT_EQ(log.count("KIRONative", "Proxy Reconnected max retries"), 1u);
    // Leaves time for further ticks, so a timer still running would push the retry count past 35.
    usleep(50000);
    EXPECT_EQ(log.count("KIRONative", "Proxy Failed to Reconnect... Retrying"), 35u)
        << "the timer is gone";

    // A second loss report finds the connection already lost.
    rec.clear();
    tk::client_state_changed_cb(0);
    EXPECT_TRUE(rec.lines().empty());
}

TEST_F(AkVelaEvents, DeinitDuringRecoveryStopsTheTimer) {
    akvela_testing_setTimings(10, 0);
    currentState = 1;
    tk::client_state_changed_cb(0);
    ASSERT_TRUE(rec.waitFor("client 1", 0));
    // Seeing one failed attempt proves that the timer is running; otherwise the stop below might
    // have nothing to stop.
    EXPECT_TRUE(eventuallyLogged(log, "Proxy Failed to Reconnect... Retrying"));
    // The fixture's client is a member, not a heap block to be handed to zelAK_client_deinit, so
    // the recovery step is called on its own.
    akvela::stopRecoveryFor(&client);
    // Counted after the stop has returned, so an attempt still in progress at that point would
    // raise the number and fail the check.
    size_t retries = log.count("KIRONative", "Proxy Failed to Reconnect... Retrying");
    usleep(100000);
    EXPECT_EQ(log.count("KIRONative", "Proxy Failed to Reconnect... Retrying"), retries);
    EXPECT_EQ(rec.count("client 2"), 0u);
}

// Deinit lets go of everything the client still had: its pending send contexts (a leak check
// sees any left behind) and its peers, whose handles are refused afterwards; another client's
// peer stays.
TEST(AkVelaDeinit, FreesPendingContextsAndPeers) {
    // Allocated on the heap because zelAK_client_deinit disposes of the client; the test must not
    // use or free it afterwards. calloc also leaves each callback null.
    auto* client = static_cast<zelAK_client_t*>(std::calloc(1, sizeof(zelAK_client_t)));
    client->state = ZELAK_CLIENT_STATE_READY;
    client->pendingDataSends = OSList_Init();
    client->pendingFirmwareUpdates = OSList_Init();
    client->pendingCustomCommands = OSList_Init();
    zelAK_client_t other{};
    zelAK_peer_t* mine[2] = {zelAK_peer_init(4, client), zelAK_peer_init(5, client)};
    // Same id as mine[0] under a different client, and registered between the two, so the clean-up
    // has to choose by owner and not by id or position.
    zelAK_peer_t* theirs = zelAK_peer_init(4, &other);
    KIROKit_Mutex_Acquire();
    akvela::addLiveClient(client);
    for (int i = 0; i < 3; ++i) {
        akvela::addContext(client->pendingDataSends, 10 + i, i);
        akvela::addContext(client->pendingFirmwareUpdates, 20 + i, i);
        akvela::addContext(client->pendingCustomCommands, 30 + i, i);
    }
    ASSERT_TRUE(akvela::addPeer(mine[0], "test"));
    ASSERT_TRUE(akvela::addPeer(theirs, "test"));
    ASSERT_TRUE(akvela::addPeer(mine[1], "test"));
    KIROKit_Mutex_Release();

    zelAK_client_deinit(client);
    KIROKit_Mutex_Acquire();
    // These two handles are stale by now. They may be passed to the lookup, which has to refuse
    // them, but must not be dereferenced.
    EXPECT_EQ(zelAK_client_getPeer(mine[0]), nullptr);
    EXPECT_EQ(zelAK_client_getPeer(mine[1]), nullptr);
    EXPECT_EQ(zelAK_client_getPeer(theirs), theirs);
    // The other client is never deinitialised, so its peer is released by hand, leaving the
    // registry before its memory goes.
    akvela::removePeer(theirs);
    KIROKit_Mutex_Release();
    zelAK_peer_deinit(theirs);
}

// A deinit on another thread returns only after the callback that is running has returned, so the
// callback never meets a context its owner has already destroyed; a deinit made from inside a
// callback does not wait for itself.
struct SlowDiscovery {
    // Written on the delivering thread and read on the test's thread, hence atomic.
    // deinitFromInside can be a plain bool because it is set before that thread starts.
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    bool deinitFromInside = false;
};

void slowPeerDiscovered(zelAK_client_t* client, void* user, const zelAK_discoveredPeer_t*) {
    auto* slow = static_cast<SlowDiscovery*>(user);
    slow->entered = true;
    if (slow->deinitFromInside) {
        // The client must not be touched after this call. The SlowDiscovery object belongs to the
        // test and stays valid for the store below.
        zelAK_client_deinit(client);
    } else {
        // Keeps the callback running long enough that a deinit which did not wait would return
        // while left is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    slow->left = true;
}

TEST(AkVelaDeinit, WaitsForARunningCallbackUnlessCalledFromOne) {
    for (bool fromInside : {false, true}) {
        SCOPED_TRACE(fromInside ? "deinit inside the callback" : "deinit on another thread");
        SlowDiscovery slow;
        slow.deinitFromInside = fromInside;
        auto* client = static_cast<zelAK_client_t*>(std::calloc(1, sizeof(zelAK_client_t)));
        client->state = ZELAK_CLIENT_STATE_READY;
        client->callbacks.peerDiscovered = slowPeerDiscovered;
        client->userContext = &slow;
        client->pendingDataSends = OSList_Init();
        client->pendingFirmwareUpdates = OSList_Init();
        client->pendingCustomCommands = OSList_Init();
        KIROKit_Mutex_Acquire();
        akvela::addLiveClient(client);
        KIROKit_Mutex_Release();

        AKClientProxy_message_t found;
        std::memset(&found, 0, sizeof found);
        found.type = AK_EVT_ID_DSC_DEVICE_FOUND;
        // The thread stands in for a binder thread. It uses found and slow from this scope, so it
        // has to be joined before the iteration ends.
        std::thread binder([&] { AKClientProxy_Received(client, &found); });
        // Deinit must start while the callback is running. Without the wait it could take the
        // client off the live list first, and the event would then be dropped with no callback at
        // all.
        if (!fromInside) {
            while (!slow.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            zelAK_client_deinit(client);
            EXPECT_TRUE(slow.left) << "deinit returned while the callback still ran";
        }
        // In the inside case this join is the real check: a deinit that waited for its own
        // callback would keep the thread from ever finishing.
        binder.join();
        EXPECT_TRUE(slow.left);
    }
}

} // namespace
