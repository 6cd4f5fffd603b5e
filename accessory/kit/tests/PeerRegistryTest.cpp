/*
 * Tests the registry of peer records: adding and finding them by id and client, updating a
 * registered record, reading its fields out, and removing it. The fixture creates a peer,
 * registers it under the KIROKit mutex and remembers it, so that its destructor can unregister and
 * free it after the test. Registry calls and setters run with that mutex held, while the accessors
 * are called without it. A recurring theme is that a peer counts only while its own address is
 * registered: setters then leave other records unchanged, and accessors return 1 without touching
 * their output.
 */
#include "PeerRegistry.h"

#include <ak/zelAK_client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Made-up addresses with no client behind them. They work only as identities to compare, so code
// under test must not follow them.
zelAK_client_t* const kOwner = reinterpret_cast<zelAK_client_t*>(0x1000);
zelAK_client_t* const kOther = reinterpret_cast<zelAK_client_t*>(0x2000);

// Registers peers straight into the registry, as the proxy's list and state events do.
struct AkVelaRegistryFixture : ::testing::Test {
    // Holds what add() created until the destructor frees it. A peer that a test has already
    // removed stays in this list.
    std::vector<zelAK_peer_t*> owned;
    // The same id may be added again for a different client. EXPECT macros are used because ASSERT
    // macros need a function that returns void.
    zelAK_peer_t* add(uint16_t id, zelAK_client_t* client = kOwner) {
        zelAK_peer_t* peer = zelAK_peer_init(id, client);
        EXPECT_NE(peer, nullptr);
        KIROKit_Mutex_Acquire();
        EXPECT_TRUE(akvela::addPeer(peer, "test"));
        KIROKit_Mutex_Release();
        owned.push_back(peer);
        return peer;
    }
    void remove(zelAK_peer_t* peer) {
        KIROKit_Mutex_Acquire();
        akvela::removePeer(peer);
        KIROKit_Mutex_Release();
    }
    // Also runs after a failed ASSERT has ended the test body. Each peer leaves the registry
    // before it is freed, so the registry never points at freed memory. Peers that a test has
    // removed are removed a second time here, so removePeer has to accept an unregistered record.
    ~AkVelaRegistryFixture() override {
        for (auto* peer : owned) {
            remove(peer);
            zelAK_peer_deinit(peer);
        }
    }
};

// Builds an update source whose fields hold distinct values, so that a field copied to the wrong
// place shows up in a comparison.
zelAK_peer_t sourceRecord() {
    // Zeroing leaves both firmware pointers null, so an update from this record brings no firmware
    // information unless the test sets the pointer.
    zelAK_peer_t src{};
    std::memcpy(src.name, "ABCDEFGHIJKLMNOP", 16);  // 16 characters, no terminator
    // Copies 20 of the 21 characters, up to the F, so no terminator comes along. The tests expect
    // the stored text to end at E, after 19 characters.
    std::memcpy(src.serialNumber, "SN-0123456789-ABCDEFG", 20);
    std::strcpy(src.deviceType, "headphone");
    // Only the first two of the four filled slots count, so a reader of transports should report
    // 10 and 11.
    src.transportCount = 2;
    for (int i = 0; i < 4; ++i) src.transports[i] = 10 + i;
    src.product = 0x55;
    src.attributes = 0x66;
    src.features = 0x77;
    for (int i = 0; i < 8; ++i) src.featureProperties[i] = {100 + i, 200 + i};
    // Pairs 2 and 5 now share key 102 with the values 202 and 205, which shows which one a lookup
    // returns.
    src.featureProperties[5].key = 102;  // key of pair 2 again
    src.transactionLimit = 512;
    src.connected = 1;
    // Fields the update must not take over.
    src.id = 99;
    src.state = 4;
    src.valid = 0;
    src.client = kOther;
    return src;
}

// Two peers share id 7 under different clients, so a lookup has to match both the id and the
// client.
TEST_F(AkVelaRegistryFixture, PeerInitAndLookup) {
    zelAK_peer_t* peer = add(7);
    EXPECT_EQ(peer->valid, 1);
    EXPECT_EQ(peer->client, kOwner);
    EXPECT_EQ(peer->id, 7);
    EXPECT_EQ(peer->state, 0);
    EXPECT_EQ(peer->connected, 0);
    // Both blocks exist from initialisation on; other tests write through these pointers without
    // allocating anything.
    ASSERT_NE(peer->firmwareInformation, nullptr);
    ASSERT_NE(peer->firmwarePreferences, nullptr);
    zelAK_peer_t* other = add(7, kOther);

    KIROKit_Mutex_Acquire();
    EXPECT_EQ(zelAK_client_getPeer(peer), peer);
    EXPECT_EQ(akvela::findPeer(7, kOwner), peer);
    EXPECT_EQ(akvela::findPeer(7, kOther), other);
    EXPECT_EQ(akvela::findPeer(8, kOwner), nullptr);
    // The copy has the same id, client and valid flag, so only its address can tell it from the
    // registered record.
    zelAK_peer_t copy = *peer;
    EXPECT_EQ(zelAK_client_getPeer(&copy), nullptr) << "only the registered record is a handle";
    EXPECT_EQ(zelAK_client_getPeer(nullptr), nullptr);
    KIROKit_Mutex_Release();

    // Nothing is compared here: the check is that the call returns normally for null.
    zelAK_peer_deinit(nullptr);
}

TEST_F(AkVelaRegistryFixture, UpdateCopiesDescriptionOnly) {
    zelAK_peer_t* peer = add(3);
    // A non-zero start value lets the later check catch both a copied 4 and a reset to 0.
    peer->state = 1;
    zelAK_peer_t src = sourceRecord();
    zelAK_firmwareInfo_t info{};
    info.version = 42;
    info.componentCount = 1;
    // Points at a local that no longer exists when the fixture's destructor runs, so the peer must
    // copy the contents into its own block.
    src.firmwareInformation = &info;
    // The stored count is expected to be cut from 9 to the 4 slots of the record.
    src.transportCount = 9;  // more than the record holds

    KIROKit_Mutex_Acquire();
    zelAK_updatePeer(peer, &src);
    KIROKit_Mutex_Release();

    // The 16-character source is cut to 15, which leaves the last byte of the field for the
    // terminator.
    EXPECT_STREQ(peer->name, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(peer->serialNumber, "SN-0123456789-ABCDE");
    EXPECT_STREQ(peer->deviceType, "headphone");
    EXPECT_EQ(peer->transportCount, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(peer->transports[i], 10 + i) << "transport " << i;
    EXPECT_EQ(peer->product, 0x55);
    EXPECT_EQ(peer->attributes, 0x66);
    EXPECT_EQ(peer->features, 0x77);
    for (int i = 0; i < 8; ++i) {
        // The repeated key is copied as it stands: pair 5 keeps key 102 and its own value 205,
        // with no merging into pair 2.
        EXPECT_EQ(peer->featureProperties[i].key, i == 5 ? 102 : 100 + i) << "pair " << i;
        EXPECT_EQ(peer->featureProperties[i].value, 200 + i) << "pair " << i;
    }
    EXPECT_EQ(peer->transactionLimit, 512);
    EXPECT_EQ(peer->connected, 1);
    EXPECT_EQ(peer->firmwareInformation->version, 42);
    EXPECT_NE(peer->firmwareInformation, &info) << "the peer keeps its own block";
    // The source offered id 99, state 4, valid 0 and kOther. The record's identity and state must
    // survive all of them.
    EXPECT_EQ(peer->id, 3);
    EXPECT_EQ(peer->state, 1);
    EXPECT_EQ(peer->valid, 1);
    EXPECT_EQ(peer->client, kOwner);

    // A source without firmware information leaves the stored one alone.
    src.firmwareInformation = nullptr;
    KIROKit_Mutex_Acquire();
    zelAK_updatePeer(peer, &src);
    KIROKit_Mutex_Release();
    EXPECT_EQ(peer->firmwareInformation->version, 42);
}

// Runs the same setters on a peer that was never added and then on a registered one. The second
// half proves that the inputs do have an effect, so the unchanged fields in the first half mean
// the calls were refused.
TEST_F(AkVelaRegistryFixture, SettersIgnoreUnregisteredPeers) {
    zelAK_peer_t* stray = zelAK_peer_init(5, kOwner);
    zelAK_peer_t src = sourceRecord();
    zelAK_firmwareInfo_t info{};
    info.version = 9;
    zelAK_firmwarePreferences_t prefs{};
    // A high index shows that the copy reaches at least 258 bytes and does not stop early.
    prefs.bytes[257] = 0xAB;

    KIROKit_Mutex_Acquire();
    zelAK_updatePeer(stray, &src);
    zelAK_setPeerState(stray, 4);
    zelAK_setPeerFirmwareInformation(stray, &info);
    zelAK_setPeerFirmwarePreferences(stray, &prefs);
    KIROKit_Mutex_Release();
    EXPECT_EQ(stray->name[0], 0);
    EXPECT_EQ(stray->state, 0);
    EXPECT_EQ(stray->firmwareInformation->version, 0);
    EXPECT_EQ(stray->firmwarePreferences->bytes[257], 0);
    // This peer never went through add(), so the fixture does not know it and the test frees it.
    zelAK_peer_deinit(stray);

    zelAK_peer_t* peer = add(5);
    KIROKit_Mutex_Acquire();
    zelAK_setPeerState(peer, 4);
    zelAK_setPeerFirmwareInformation(peer, &info);
    zelAK_setPeerFirmwarePreferences(peer, &prefs);
    KIROKit_Mutex_Release();
    EXPECT_EQ(peer->state, 4);
    EXPECT_EQ(peer->firmwareInformation->version, 9);
    EXPECT_EQ(peer->firmwarePreferences->bytes[257], 0xAB);
}

// Every accessor, on a registered peer and on one that was removed.
TEST_F(AkVelaRegistryFixture, AccessorsCopyOrRefuse) {
    zelAK_peer_t* peer = add(12);
    zelAK_peer_t src = sourceRecord();
    KIROKit_Mutex_Acquire();
    zelAK_updatePeer(peer, &src);
    KIROKit_Mutex_Release();
    // These direct writes follow the update because it would replace the name. Filling the name
    // field directly also bypasses the update's truncation, so the accessor itself has to end the
    // text.
    peer->state = 4;
    peer->firmwareInformation->version = 31;
    peer->firmwarePreferences->bytes[0] = 0x5A;
    std::memcpy(peer->name, "0123456789abcdef", 16);  // a full field without a terminator

    // One accessor call: it returns the accessor's result code and leaves the output as text. The
    // same call serves both the registered and the removed peer.
    struct Case {
        const char* name;
        std::function<int(zelAK_peer_t*, std::string*)> call;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"id", [](zelAK_peer_t* p, std::string* out) {
             // The output starts with a marker that the accessor should overwrite. If the call is
             // refused, 0xEEEE comes back as the text 61166.
             uint16_t v = 0xEEEE;
             int rc = zelAK_getPeerId(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "12"},
        {"state", [](zelAK_peer_t* p, std::string* out) {
             int32_t v = -7;
             int rc = AKPeer_GetState(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "4"},
        {"name", [](zelAK_peer_t* p, std::string* out) {
             char v[16];
             // On success all 16 bytes are compared, terminator included, so the expected string
             // is built with an explicit length. On refusal only the first marker character is
             // reported.
             std::memset(v, '#', sizeof v);
             int rc = AKPeer_GetName(p, v);
             *out = rc == 0 ? std::string(v, 16) : std::string(v, 1);
             return rc;
         }, std::string("0123456789abcde\0", 16)},
        {"serial", [](zelAK_peer_t* p, std::string* out) {
             char v[20] = "#";
             int rc = zelAK_getPeerSerialNumber(p, v);
             *out = v;
             return rc;
         }, "SN-0123456789-ABCDE"},
        {"type", [](zelAK_peer_t* p, std::string* out) {
             char v[22] = "#";
             int rc = AKPeer_GetDeviceType(p, v);
             *out = v;
             return rc;
         }, "headphone"},
        {"product", [](zelAK_peer_t* p, std::string* out) {
             // The values 0x55, 0x66 and 0x77 from sourceRecord() read back in this case and the
             // next two as 85, 102 and 119.
             int32_t v = -7;
             int rc = AKPeer_GetProduct(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "85"},
        {"attributes", [](zelAK_peer_t* p, std::string* out) {
             int32_t v = -7;
             int rc = AKPeer_GetAttributes(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "102"},
        {"features", [](zelAK_peer_t* p, std::string* out) {
             int32_t v = -7;
             int rc = AKPeer_GetFeatures(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "119"},
        {"feature property held by pairs 2 and 5", [](zelAK_peer_t* p, std::string* out) {
             // The key is input and the value is output. Key 102 is in pairs 2 and 5, and the
             // expected 202 means that the first match wins.
             zelAK_featureProperty_t v{102, -7};
             int rc = AKPeer_GetFeatureProperties(p, &v);
             *out = std::to_string(v.value);
             return rc;
         }, "202"},
        {"transaction limit", [](zelAK_peer_t* p, std::string* out) {
             uint16_t v = 0xEEEE;
             int rc = AKPeer_GetTransactionLimit(p, &v);
             *out = std::to_string(v);
             return rc;
         }, "512"},
        {"firmware information", [](zelAK_peer_t* p, std::string* out) {
             zelAK_firmwareInfo_t v{};
             v.version = -7;
             int rc = AKPeer_GetFirmwareInformation(p, &v);
             *out = std::to_string(v.version);
             return rc;
         }, "31"},
        {"firmware preferences", [](zelAK_peer_t* p, std::string* out) {
             zelAK_firmwarePreferences_t v{};
             // Bytes are printed as numbers: the stored 0x5A gives 90, and an untouched 0xEE gives
             // 238.
             v.bytes[0] = 0xEE;
             int rc = zelAK_getPeerFirmwarePreferences(p, &v);
             *out = std::to_string(v.bytes[0]);
             return rc;
         }, "90"},
        {"transports", [](zelAK_peer_t* p, std::string* out) {
             uint16_t n = 0xEEEE;
             // The accessor is not told the array's size, so the array has room for all four slots
             // of a record.
             int32_t v[4] = {-7, -7, -7, -7};
             int rc = zelAK_getPeerTransports(p, &n, v);
             *out = std::to_string(n) + ":" + std::to_string(v[0]) + "," + std::to_string(v[1]);
             return rc;
         }, "2:10,11"},
    };
    // Matched to cases by index: a case that is added or moved needs its entry here at the same
    // position. Each entry is the marker its call starts with, as text.
    const std::vector<std::string> untouched = {"61166", "-7", "#", "#", "#", "-7", "-7", "-7",
                                                "-7", "61166", "-7", "238", "61166:-7,-7"};
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(c.call(peer, &out), 0) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
    // Only unregisters the peer. Its memory stays valid until the fixture's destructor, so the
    // second pass hands over a readable but unregistered record.
    remove(peer);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string out;
        EXPECT_EQ(cases[i].call(peer, &out), 1) << cases[i].name;
        EXPECT_EQ(out, untouched[i]) << cases[i].name << ": output left alone";
    }
}

// A null argument gives 2. A key that no pair holds gives 1, the same code that an unregistered
// peer gets.
TEST_F(AkVelaRegistryFixture, AccessorArgumentErrors) {
    zelAK_peer_t* peer = add(1);
    int32_t transports[4];
    uint16_t count;
    EXPECT_EQ(zelAK_getPeerTransports(peer, nullptr, transports), 2);
    EXPECT_EQ(zelAK_getPeerTransports(peer, &count, nullptr), 2);
    EXPECT_EQ(zelAK_getPeerTransports(nullptr, &count, transports), 2);
    zelAK_featureProperty_t missing{12345, 0};
    EXPECT_EQ(zelAK_getPeerFeatureProperties(peer, &missing), 1);
    EXPECT_EQ(missing.value, 0);
    EXPECT_EQ(zelAK_getPeerState(peer, nullptr), 2);
    EXPECT_EQ(zelAK_getPeerName(peer, nullptr), 2);
}

// A peer of another client sits between the two of kOwner. Removal must skip it, return the
// owner's peers in the order they were added, and give null when none are left.
TEST_F(AkVelaRegistryFixture, RemoveFirstPeerOfClient) {
    zelAK_peer_t* a = add(1);
    zelAK_peer_t* other = add(2, kOther);
    zelAK_peer_t* b = add(3);
    KIROKit_Mutex_Acquire();
    // The returned peer is unlinked but not freed; the fixture still frees it at the end.
    EXPECT_EQ(akvela::removeFirstPeerOf(kOwner), a);
    EXPECT_EQ(akvela::removeFirstPeerOf(kOwner), b);
    EXPECT_EQ(akvela::removeFirstPeerOf(kOwner), nullptr);
    EXPECT_EQ(zelAK_client_getPeer(other), other);
    KIROKit_Mutex_Release();
}

} // namespace
