// The bulk-data class: identifier, buffer and manifest records into the stack's client and
// server tables, and their events back.
#include "JvmHarness.h"

#include <android/log.h>

#include <cstring>

namespace kirotest {
namespace {

using kiro::sim::lastCall;

// Checks the bulk-data natives and callbacks against a simulated stack that records calls and
// returns results set by the test. Downwards, Java arrays and manifest objects become fixed-size
// records with a length field; the tests look at those records and at the status the native
// returns, including the refusals made before the stack is reached. Upwards, hand-built records go
// through the client and server callback tables on the callback thread, and the manager's calls
// are read back in order as strings. Calls into the stack need a registered client and a known
// device handle, while the event tests need the callback thread to be running.
constexpr const char* kTag = "KiroNativeJNI";
// Exactly 16 bytes, the longest identifier accepted; the tests append one character to get the
// shortest one refused.
const std::string kId16("0123456789abcdef");

// Returns the identifier's bytes for comparison. The length is capped at 16, so a record claiming
// more, such as 17, yields 16 bytes rather than a read past the array.
std::string idBytes(const zelKIRO_bulkDataId_t& id) {
    uint16_t length = id.length;
    return std::string(reinterpret_cast<const char*>(id.id), std::min<size_t>(length, 16));
}

// Builds an identifier record as the stack would hold it. The record is zeroed first so that bytes
// after a short identifier are defined. The copy stops at the size of the array, but the length
// field keeps the full size of the input.
zelKIRO_bulkDataId_t makeId(const std::string& bytes, uint32_t category) {
    zelKIRO_bulkDataId_t id;
    std::memset(&id, 0, sizeof id);
    id.category = category;
    id.length = static_cast<uint16_t>(bytes.size());
    std::memcpy(id.id, bytes.data(), std::min<size_t>(bytes.size(), sizeof id.id));
    return id;
}

class KiroJniBulkDataTest : public JniTest {
protected:
    jobject manager() { return instance(kBulkClass); }
    void init() { initFeature(kBulkClass, "classBulkDataInitNative", "initBulkDataNative"); }
    // The stack answers only the client id and device handle it gave out: 1 and, unless a test
    // needs one that 8 bits cannot hold, 2.
    void initWithPeer(uint16_t handle = 2) {
        initService();
        init();
        registerClient(1);
        knowHandle(handle);
    }
};

TEST_F(KiroJniBulkDataTest, IdentifierNativesCarryCategoryLengthAndBytes) {
    initWithPeer();
    EXPECT_TRUE(logs.contains(kTag, "initBulkDataNative: ", ANDROID_LOG_INFO));
    // One row per native that takes an identifier. args lists the integers the stack should see,
    // without the category, which travels inside the identifier record; unreadable is the text
    // logged when the identifier array is null.
    struct Case {
        const char* native;
        const char* entry;
        std::function<jint(jbyteArray)> call;
        std::vector<int64_t> args;
        const char* unreadable;
    } cases[] = {
        {"requestBulkDataNative", "bulkClient.requestBulkData",
         [this](jbyteArray id) {
             // The ids are deliberately too wide: 0x101 keeps its low 8 bits and becomes client 1,
             // and 0x10002 keeps its low 16 bits and becomes handle 2. JNI_TRUE arrives as 1,
             // which gives {1, 2, 3, 1}.
             return callInt(manager(), "requestBulkDataNative", "(II[BIIZ)I", 0x101, 0x10002, id, 7,
                            3, JNI_TRUE);
         },
         {1, 2, 3, 1}, "failed to allocate bulk data id is null"},
        {"notifyBulkDataCompletedNative", "bulkClient.notifyBulkDataCompleted",
         [this](jbyteArray id) {
             // The null last argument is the optional checksum; leaving it out must not stop the
             // call.
             return callInt(manager(), "notifyBulkDataCompletedNative", "(II[BI[B)I", 1, 2, id, 7,
                            nullptr);
         },
         {1, 2}, "failed to allocate bulk data id is null"},
        {"addBulkDataManifestNative", "bulkServer.addBulkDataManifest",
         [this](jbyteArray id) {
             return callInt(manager(), "addBulkDataManifestNative", "(I[BI[B)I", 1, id, 7, nullptr);
         },
         {1}, "failed to allocation bulk manifest id"},
        {"removeBulkDataManifestNative", "bulkServer.removeBulkDataManifest",
         [this](jbyteArray id) {
             return callInt(manager(), "removeBulkDataManifestNative", "(I[BI)I", 1, id, 7);
         },
         {1}, "failed to allocation bulk manifest id"},
        {"startBulkDataTransferNative", "bulkServer.startBulkDataTransfer",
         [this](jbyteArray id) {
             // -4 checks that the sign survives the trip into the stack's arguments.
             return callInt(manager(), "startBulkDataTransferNative", "(II[BIII[B)I", 1, 2, id, 7,
                            -4, 5, nullptr);
         },
         {1, 2, -4, 5}, "failed to allocate bulk data id is null"},
        {"notifyBulkDataAvailableNative", "bulkServer.notifyBulkDataAvailable",
         [this](jbyteArray id) {
             return callInt(manager(), "notifyBulkDataAvailableNative", "(II[BI)I", 1, 2, id, 7);
         },
         {1, 2}, "failed to allocate bulk data id is null"},
    };
    for (const Case& c : cases) {
        // 11 differs from the 5 and 4 that the native returns by itself, so seeing it proves that
        // the stack's own result was passed back.
        kiro::sim::setResult(c.entry, 11);
        EXPECT_EQ(11, c.call(byteArray(kId16))) << c.native;
        auto call = lastCall(c.entry);
        // Stops the test here if nothing was recorded, since the lines below dereference the call.
        ASSERT_TRUE(call) << c.native;
        EXPECT_EQ(c.args, call->args) << c.native;
        auto id = call->recordAs<zelKIRO_bulkDataId_t>();
        uint32_t category = id.category;
        EXPECT_EQ(7u, category) << c.native;
        EXPECT_EQ(kId16, idBytes(id)) << c.native;

        // Emptied once for both refusals below, so the final lookup shows that neither the 17-byte
        // nor the null identifier reached the stack.
        kiro::sim::clearCalls();
        // An identifier of 17 bytes returns 5, while a null array returns 4: too long and
        // unreadable are separate results with separate messages.
        EXPECT_EQ(5, c.call(byteArray(kId16 + "!"))) << c.native;
        EXPECT_TRUE(logs.contains(kTag, std::string(c.native) + ": bulk identifier is invalid",
                                  ANDROID_LOG_ERROR))
            << c.native;
        EXPECT_EQ(4, c.call(nullptr)) << c.native;
        EXPECT_TRUE(logs.contains(kTag, std::string(c.native) + ": " + c.unreadable)) << c.native;
        EXPECT_FALSE(lastCall(c.entry)) << c.native;
    }
}

TEST_F(KiroJniBulkDataTest, OptionalBuffersPassNullWhenAbsentOrEmpty) {
    // 0x0302 is 770 and does not fit in 8 bits. Cut to its low byte it would be 2, a handle the
    // stack was not given here, and the calls below would not return 0.
    initWithPeer(0x0302);
    // capacity is the largest buffer the native accepts, in bytes, and tooLong is the message
    // logged for one byte more.
    struct Case {
        const char* native;
        const char* entry;
        std::function<jint(jbyteArray)> call;
        size_t capacity;
        const char* tooLong;
        bool inData;  // the buffer is the call's second pointer rather than its record
    } cases[] = {
        {"getBulkDataManifestNative", "bulkClient.getBulkDataManifest",
         [this](jbyteArray b) {
             return callInt(manager(), "getBulkDataManifestNative", "(III[B)I", 1, 0x0302, 3, b);
         },
         16, "bulk manifest option is invalid", false},
        {"notifyBulkDataCompletedNative", "bulkClient.notifyBulkDataCompleted",
         [this](jbyteArray b) {
             return callInt(manager(), "notifyBulkDataCompletedNative", "(II[BI[B)I", 1, 0x0302,
                            byteArray("id"), 7, b);
         },
         32, "bulk checksum is invalid", true},
        {"addBulkDataManifestNative", "bulkServer.addBulkDataManifest",
         [this](jbyteArray b) {
             return callInt(manager(), "addBulkDataManifestNative", "(I[BI[B)I", 1,
                            byteArray("id"), 7, b);
         },
         128, "bulk category data is invalid", true},
        {"startBulkDataTransferNative", "bulkServer.startBulkDataTransfer",
         [this](jbyteArray b) {
             return callInt(manager(), "startBulkDataTransferNative", "(II[BIII[B)I", 1, 0x0302,
                            byteArray("id"), 7, 8, 9, b);
         },
         128, "bulk metadata is invalid", true},
    };
    for (const Case& c : cases) {
        // Looks up the last call again on each use, so it reflects the call just made and not an
        // earlier one in the same case.
        auto buffer = [&]() {
            auto call = lastCall(c.entry);
            return c.inData ? call->data : call->record;
        };
        // The stack accepts each call only with the ids it gave out.
        EXPECT_EQ(0, c.call(nullptr)) << c.native;
        // A null array and an empty one must look the same to the stack: a null pointer, not a
        // record of length zero.
        EXPECT_FALSE(buffer()) << c.native << ": null";
        EXPECT_EQ(0, c.call(byteArray(""))) << c.native;
        EXPECT_FALSE(buffer()) << c.native << ": empty";

        // Filled to the limit to show that the limit itself is allowed: 16, 32 or 128 bytes,
        // depending on the case.
        const std::string full(c.capacity, 'b');
        EXPECT_EQ(0, c.call(byteArray(full))) << c.native;
        auto bytes = buffer();
        ASSERT_TRUE(bytes) << c.native;
        uint16_t length;
        // The record starts with a two-byte length, followed by the data. For a capacity of 16 the
        // length reads 16 and the data takes up bytes 2 to 17. Copying avoids reading a uint16_t
        // through a byte pointer.
        std::memcpy(&length, bytes->data(), 2);
        EXPECT_EQ(c.capacity, length) << c.native;
        EXPECT_EQ(full, std::string(bytes->begin() + 2, bytes->begin() + 2 + c.capacity)) << c.native;

        kiro::sim::clearCalls();
        // One byte over, so 17, 33 or 129 bytes, is refused with 5 instead of being cut to fit.
        EXPECT_EQ(5, c.call(byteArray(full + "b"))) << c.native;
        EXPECT_TRUE(logs.contains(kTag, std::string(c.native) + ": " + c.tooLong, ANDROID_LOG_ERROR))
            << c.native;
        EXPECT_FALSE(lastCall(c.entry)) << c.native;
    }
}

TEST_F(KiroJniBulkDataTest, BlocksAndStopReachTheStack) {
    initWithPeer();
    kiro::sim::setResult("bulkServer.sendBulkDataBlock", 3);
    // 0x10005 keeps its low 16 bits and arrives as 5. The native takes no length, so the 3 in the
    // recorded arguments comes from the size of the array.
    EXPECT_EQ(3, callInt(manager(), "sendBulkDataBlockNative", "(I[B)I", 0x10005, byteArray("blk")));
    auto call = lastCall("bulkServer.sendBulkDataBlock");
    EXPECT_EQ((std::vector<int64_t>{5, 3}), call->args);
    EXPECT_EQ(B("blk"), B(*call->data));
    kiro::sim::clearCalls();
    // A null block returns 4 and is not forwarded, unlike the optional buffers, where null is a
    // valid choice.
    EXPECT_EQ(4, callInt(manager(), "sendBulkDataBlockNative", "(I[B)I", 1, nullptr));
    EXPECT_TRUE(logs.contains(kTag, "sendBulkDataBlockNative: failed to allocate bulk data."));
    EXPECT_FALSE(lastCall("bulkServer.sendBulkDataBlock"));

    kiro::sim::setResult("bulkClient.stopBulkDataTransfer", 2);
    // The result is the stack's, and the ids are narrowed as for the identifier natives: 0x101 to
    // 1 and 0x10002 to 2.
    EXPECT_EQ(2, callInt(manager(), "stopBulkDataTransferNative", "(II)I", 0x101, 0x10002));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), lastCall("bulkClient.stopBulkDataTransfer")->args);
}

// Copies the recorded bytes into typed entries. The call must have data, which an empty manifest
// list does not, and the data must be a whole number of entries, because the count is rounded down
// while the copy takes the full size.
std::vector<zelKIRO_bulkManifest_t> entriesOf(const kiro::sim::Call& call) {
    std::vector<zelKIRO_bulkManifest_t> entries(call.data->size() / sizeof(zelKIRO_bulkManifest_t));
    std::memcpy(entries.data(), call.data->data(), call.data->size());
    return entries;
}

TEST_F(KiroJniBulkDataTest, SendBulkDataManifestListsEveryEntry) {
    initWithPeer();
    const char* kSig = "(IIILjava/util/List;)I";
    const char* kEntry = "bulkServer.sendBulkDataManifest";
    kiro::sim::setResult(kEntry, 12);

    // An empty list is not an error: the stack is still called, with a count of 0 and a null entry
    // pointer, and its result 12 is returned.
    EXPECT_EQ(12, callInt(manager(), "sendBulkDataManifestNative", kSig, 1, 2, 3,
                          list("java/util/ArrayList", {})));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 0}), lastCall(kEntry)->args);
    EXPECT_FALSE(lastCall(kEntry)->data);
    EXPECT_TRUE(logs.contains(kTag, "sendBulkDataManifestNative(): List manifests is empty"));

    const std::string data(10, 'd');
    // Two List classes with different internals must give the same entries, so the native cannot
    // depend on ArrayList.
    for (const char* listClass : {"java/util/ArrayList", "java/util/LinkedList"}) {
        kiro::sim::clearCalls();
        // m1 has no category data and m2 has ten bytes, so one call covers both shapes of
        // manifest.
        EXPECT_EQ(12, callInt(manager(), "sendBulkDataManifestNative", kSig, 0x101, 0x10002, 3,
                              list(listClass, {manifest("m1", 1), manifest("m2", 2, data)})))
            << listClass;
        auto call = lastCall(kEntry);
        ASSERT_TRUE(call) << listClass;
        EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 2}), call->args);
        auto entries = entriesOf(*call);
        // Checked before indexing, as the lines below read both entries.
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("m1", idBytes(entries[0].id));
        uint32_t category0 = entries[0].id.category;
        EXPECT_EQ(1u, category0);
        // Missing category data becomes a length of 0 inside the entry, since the entry holds the
        // data in place and has no pointer to leave null.
        EXPECT_EQ(0, entries[0].categoryData.length);
        EXPECT_EQ("m2", idBytes(entries[1].id));
        EXPECT_EQ(10, entries[1].categoryData.length);
        EXPECT_EQ(data, std::string(reinterpret_cast<const char*>(entries[1].categoryData.data), 10));
    }

    kiro::sim::clearCalls();
    // An identifier of 17 bytes and category data of 129 bytes are each one over the limit. Both
    // return 5, and the check at the end shows that neither list was sent.
    EXPECT_EQ(5, callInt(manager(), "sendBulkDataManifestNative", kSig, 1, 2, 3,
                         list("java/util/ArrayList", {manifest(kId16 + "!", 1)})));
    EXPECT_EQ(5, callInt(manager(), "sendBulkDataManifestNative", kSig, 1, 2, 3,
                         list("java/util/ArrayList", {manifest("m", 1, std::string(129, 'd'))})));
    EXPECT_TRUE(logs.contains(kTag, "sendBulkDataManifestNative: bulk data category is invalid"));
    EXPECT_FALSE(lastCall(kEntry));
}

TEST_F(KiroJniBulkDataTest, ClientAndServerEventsReachTheManager) {
    initService();
    init();
    waitForCallbackThread();
    const zelKIRO_bulkClientCallbacks_t client = kiro::sim::callbacks().bulkClient;
    const zelKIRO_bulkServerCallbacks_t server = kiro::sim::callbacks().bulkServer;

    // The entries follow the list header in one block of memory, so room for both is added by
    // hand. The vector starts zeroed, which leaves the first entry with a category data length of
    // 0.
    std::vector<uint8_t> storage(sizeof(zelKIRO_bulkManifestList_t) + 2 * sizeof(zelKIRO_bulkManifest_t));
    auto* manifests = reinterpret_cast<zelKIRO_bulkManifestList_t*>(storage.data());
    manifests->count = 2;
    manifests->entries[0].id = makeId("m1", 1);
    manifests->entries[1].id = makeId("m2", 2);
    manifests->entries[1].categoryData.length = 10;
    std::memcpy(manifests->entries[1].categoryData.data, "0123456789", 10);

    zelKIRO_bulkDataId_t header = makeId("hdr", 9);
    const uint8_t payload[] = {'p', 'a', 'y'};
    // The block holds its payload by pointer and its metadata in place, so payload has to stay
    // alive while the callbacks run.
    zelKIRO_bulkDataBlock_t block;
    std::memset(&block, 0, sizeof block);
    block.id = makeId("blk", 4);
    block.value1 = 5;
    // Negative, to show that the sign is kept on the way to Java.
    block.value2 = -6;
    block.dataLength = sizeof payload;
    block.data = payload;
    block.metadata.length = 2;
    std::memcpy(block.metadata.data, "md", 2);
    zelKIRO_bulkChecksum_t checksum;
    std::memset(&checksum, 0, sizeof checksum);
    checksum.length = 4;
    std::memcpy(checksum.data, "\xde\xad\xbe\xef", 4);
    zelKIRO_bulkOptions_t options;
    std::memset(&options, 0, sizeof options);
    options.length = 3;
    std::memcpy(options.data, "opt", 3);

    // Each callback gets a null first argument, which does not appear in the manager's calls. The
    // options and the checksum are sent once filled in and once as null.
    onCallbackThread([&] {
        client.manifest_received_cb(nullptr, 1, 2, manifests);
        client.transfer_state_changed_cb(nullptr, 1, 2, &header, 3);
        client.data_received_cb(nullptr, 1, 2, &block);
        client.data_available_cb(nullptr, 1, 2, &header);
        server.manifest_requested_cb(nullptr, 1, 2, 3, &options);
        server.manifest_requested_cb(nullptr, 1, 2, 3, nullptr);
        server.data_requested_cb(nullptr, 1, 2, &header, 4, 1);
        server.block_sent_cb(nullptr, 1, 2, &header, 5, 6);
        server.transfer_completed_cb(nullptr, 1, 2, &header, 7, &checksum);
        server.transfer_completed_cb(nullptr, 1, 2, &header, 7, nullptr);
    });
    // The entry without category data is built from two values and the one with it from three, so
    // Java can tell the two apart.
    EXPECT_EQ("manifestReceivedCallback(1, 2, [Manifest2(" + B("m1") + ", 1), Manifest3(" +
                  B("m2") + ", 2, " + B("0123456789") + ")])",
              nextCall(0));
    // Identifiers reach Java as two arguments, first the bytes and then the category; the expected
    // strings below reuse this pair.
    const std::string hdr = B("hdr") + ", 9";
    EXPECT_EQ("transferStateChangedCallback(1, 2, " + hdr + ", 3)", nextCall(0));
    // The block is flattened into separate arguments: identifier, category, the two values,
    // payload and metadata.
    EXPECT_EQ("dataReceivedCallback(1, 2, " + B("blk") + ", 4, 5, -6, " + B("pay") + ", " +
                  B("md") + ")",
              nextCall(0));
    EXPECT_EQ("dataAvailableCallback(1, 2, " + hdr + ")", nextCall(0));
    EXPECT_EQ("manifestRequestedCallback(1, 2, 3, " + B("opt") + ")", nextCall(0));
    // Absent options become a null array, not an empty one, and the same holds for the absent
    // checksum below.
    EXPECT_EQ("manifestRequestedCallback(1, 2, 3, null)", nextCall(0));
    // The final 1 passed to the callback turns into a Java boolean.
    EXPECT_EQ("dataRequestedCallback(1, 2, " + hdr + ", 4, true)", nextCall(0));
    EXPECT_EQ("blockSentCallback(1, 2, " + hdr + ", 5, 6)", nextCall(0));
    EXPECT_EQ("transferCompletedCallback(1, 2, " + hdr + ", 7, " + B("\xde\xad\xbe\xef") + ")",
              nextCall(0));
    EXPECT_EQ("transferCompletedCallback(1, 2, " + hdr + ", 7, null)", nextCall(0));
    EXPECT_TRUE(logs.contains(kTag, "Bulk_ManifestReceived_cb count = 2", ANDROID_LOG_DEBUG));
}

TEST_F(KiroJniBulkDataTest, MissingOrOverlongRecordsAreDropped) {
    initService();
    init();
    waitForCallbackThread();
    const zelKIRO_bulkClientCallbacks_t client = kiro::sim::callbacks().bulkClient;
    const zelKIRO_bulkServerCallbacks_t server = kiro::sim::callbacks().bulkServer;
    zelKIRO_bulkDataId_t overlong = makeId(kId16, 1);
    // Set by hand after a valid 16-byte identifier was built, so the length field alone makes the
    // record invalid.
    overlong.length = 17;
    zelKIRO_bulkDataBlock_t block;
    std::memset(&block, 0, sizeof block);
    block.id = makeId("blk", 1);
    // The identifier is valid and the metadata length is one over 128, so the metadata is the
    // reason for the drop.
    block.metadata.length = 129;
    zelKIRO_bulkDataId_t header = makeId("hdr", 1);
    zelKIRO_bulkChecksum_t checksum;
    std::memset(&checksum, 0, sizeof checksum);
    // One over the 32 bytes a checksum can hold; the header sent with it is valid.
    checksum.length = 33;
    zelKIRO_bulkOptions_t options;
    std::memset(&options, 0, sizeof options);
    options.length = 17;
    std::vector<uint8_t> storage(sizeof(zelKIRO_bulkManifestList_t) + sizeof(zelKIRO_bulkManifest_t));
    auto* manifests = reinterpret_cast<zelKIRO_bulkManifestList_t*>(storage.data());
    manifests->count = 1;
    manifests->entries[0].id = makeId("m", 1);
    // One over the 128 bytes of category data, in an entry whose identifier is fine.
    manifests->entries[0].categoryData.length = 129;

    // Three events carry a null record and five carry a length one over its limit. The manager
    // must hear of none of them, not even with shortened data.
    onCallbackThread([&] {
        client.manifest_received_cb(nullptr, 1, 2, nullptr);
        client.manifest_received_cb(nullptr, 1, 2, manifests);
        client.transfer_state_changed_cb(nullptr, 1, 2, nullptr, 3);
        client.transfer_state_changed_cb(nullptr, 1, 2, &overlong, 3);
        client.data_received_cb(nullptr, 1, 2, nullptr);
        client.data_received_cb(nullptr, 1, 2, &block);
        server.manifest_requested_cb(nullptr, 1, 2, 3, &options);
        server.transfer_completed_cb(nullptr, 1, 2, &header, 7, &checksum);
    });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag, "Bulk_ManifestReceived_cb: manifest is null"));
    EXPECT_TRUE(logs.contains(kTag, "Bulk_TransferStateChanged_cb: bulkdata header is NULL"));
    EXPECT_TRUE(logs.contains(kTag, "Bulk_DataReceived_cb: data block is null"));

    // The header is valid and an event of this kind was delivered in the previous test, so here it
    // is dropped because of the thread it came from.
    kiro::sim::runOnOtherThread([&] { server.block_sent_cb(nullptr, 1, 2, &header, 5, 6); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag, "Callback: 'Bulk_BlockSent_cb' is not called on the correct thread"));
}

} // namespace
} // namespace kirotest
