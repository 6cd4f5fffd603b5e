// The accessory service class: its natives into the stack, the stack's callbacks into it, and
// the callback thread.
#include "JvmHarness.h"

#include <android/log.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kirotest {
namespace {

using kiro::sim::lastCall;

constexpr const char* kTag = "KiroServiceJNI";
// The tags the feature classes' handlers log under.
const struct {
    const char* ble = "KiroLeAdapterServiceJNI";
    const char* discovery = "KiroDiscoveryJNI";
    // Shared by the Corvel and the bulk data handlers, so a match on this tag alone does not tell
    // which class logged; the handler's name in the message does.
    const char* native = "KiroNativeJNI";
    const char* dfu = "KiroDfuJNI";
} kFeatureTags;

// Builds a device whose fields all have distinct, recognisable values, so that a swapped or
// truncated field shows up in the managed call. sampleArgs spells out the same values as the
// recorder prints them, so the two must be changed together.
zelKIRO_device_t sampleDevice(uint16_t handle, const char* name) {
    zelKIRO_device_t d;
    // Zeroing first gives the shorter texts below their terminators, since the copies leave those
    // out, and keeps fields not set here at a known 0.
    std::memset(&d, 0, sizeof d);
    d.handle = handle;
    // A name may fill its whole field, without a terminator.
    std::memcpy(d.name, name, std::min(std::strlen(name), sizeof d.name));
    std::memcpy(d.deviceType, "wristband", 9);
    std::memcpy(d.serialNumber, "SN-0042", 7);
    d.value64 = 0x1122334455667788ULL;
    // Pair i holds i + 1 and -(i + 1) * 100, so i = 2 gives 3 and -300. The managed call gets the
    // firsts and the seconds as two separate arrays, and the opposite signs make a mix-up visible.
    for (int i = 0; i < ZELKIRO_DEVICE_PAIRS; ++i) {
        d.pairs[i].first = i + 1;
        d.pairs[i].second = -(i + 1) * 100;
    }
    d.transportType = 2;
    // 48879 in decimal, above 32767 on purpose: passed on as a signed 16-bit value it would arrive
    // as -16657.
    d.value16 = 0xBEEF;
    // The last byte is the low byte of the handle, so devices with different low bytes get
    // different addresses: 0x1234 ends in 0x34. The cast is needed because braces do not allow the
    // narrowing.
    const uint8_t address[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, static_cast<uint8_t>(handle)};
    std::memcpy(d.transportAddress, address, sizeof address);
    return d;
}

// What a managed call receives for sampleDevice(handle, name), from the name to the 16-bit
// value, in the order deviceUpdateCallback takes them.
std::string sampleArgs(uint16_t handle, const std::string& name) {
    // The text follows the managed parameter order, not the order in which sampleDevice fills the
    // record: name, transport type, address, serial number, device type, 64-bit value. The address
    // ends in the same low byte of the handle, and the long decimal is 0x1122334455667788.
    return B(name) + ", 2, " + B(std::string("\xa0\xa1\xa2\xa3\xa4", 5) + char(handle)) +
           ", " + B("SN-0042") + ", " + B("wristband") +
           ", 1234605616436508552, 0, [1, 2, 3, 4, 5, 6, 7, 8], "
           "[-100, -200, -300, -400, -500, -600, -700, -800], 48879";
}

// One event for each handler of the bridge, on records that let it reach its managed method;
// the handlers are those of every class, so the test fixtures must have bound all six.
struct HandlerEvent {
    const char* tag;
    // The managed method as the recorder prints it. It does not identify the event alone: the
    // service and the bulk class both have a dataReceivedCallback.
    const char* method;
    // The name the bridge uses for the handler in its log lines, matched letter for letter. One
    // handler can lead to two managed methods, as BTLE_Command_ConnectAddress does for connect and
    // disconnect.
    const char* handler;
    std::function<void()> fire;
};

// Owns the native records that the events point to, and one ready-made call per managed method.
// Build it only after the natives under test have been initialised, because the callback tables
// are copied in the constructor, and keep it alive while any event may still fire.
class EveryHandler {
public:
    EveryHandler() {
        // A snapshot of the tables as registered now; each lambda below keeps its own copy, so a
        // later registration would not reach these events.
        const kiro::sim::Callbacks cb = kiro::sim::callbacks();
        device = sampleDevice(5, "band");
        std::memset(&data, 0, sizeof data);
        data.handle = 2;
        // The payload is an array member with its own initialiser, filled before this body runs,
        // so sizeof gives its 3 bytes and not the size of a pointer.
        data.length = sizeof payload;
        data.bytes = payload;
        std::memset(&beacon, 0, sizeof beacon);
        std::memset(&message, 0, sizeof message);
        message.length = 2;
        // The record ends in a variable number of components, so it lives in a byte buffer sized
        // for one. resize() zero-fills it, which leaves that component all zero. The typed pointer
        // looks into the buffer, so the vector must not be resized again.
        infoStorage.resize(ZELKIRO_FIRMWARE_INFO_SIZE(1));
        info = reinterpret_cast<zelKIRO_firmwareInfo_t*>(infoStorage.data());
        info->componentCount = 1;
        // The list header plus room for one manifest, matching the count of 1. A larger count
        // without a larger buffer would send the handler past its end.
        listStorage.resize(sizeof(zelKIRO_bulkManifestList_t) + sizeof(zelKIRO_bulkManifest_t));
        manifests = reinterpret_cast<zelKIRO_bulkManifestList_t*>(listStorage.data());
        manifests->count = 1;
        manifests->entries[0].id.length = 1;
        std::memset(&header, 0, sizeof header);
        // One byte of identifier, left at zero by the memset. The same id serves the transfer,
        // block and request events below.
        header.length = 1;
        header.category = 3;
        std::memset(&block, 0, sizeof block);
        block.id = header;
        std::memset(&checksum, 0, sizeof checksum);
        checksum.length = 1;
        std::memset(&options, 0, sizeof options);
        options.length = 1;

        // The [=] captures copy cb but reach the records through this, so the events see the
        // members themselves and not copies of them.
        events = {
            {kTag, "deviceStateChangedCallback", "device_state_changed_callback",
             [=] { cb.stack.device_state_changed_cb(nullptr, 1, 0, &device, 1); }},
            {kTag, "dataSentCallback", "data_sent_callback",
             [=] { cb.stack.data_sent_cb(nullptr, 1, 2, 0, 3); }},
            {kTag, "dataReceivedCallback", "data_received_callback",
             [=] { cb.stack.data_received_cb(nullptr, 1, &data); }},
            {kTag, "customMessageSentCallback", "message_sent_callback",
             [=] { cb.custom.message_sent_cb(nullptr, 1, 2, 0, 3); }},
            {kTag, "customMessageReceivedCallback", "message_received_callback",
             [=] { cb.custom.message_received_cb(nullptr, 1, 2, 3, sizeof payload, payload); }},
            {kFeatureTags.ble, "connectBleDeviceCallback", "BTLE_Command_ConnectAddress",
             [=] { cb.transport.connect_address_cb(address, 1); }},
            {kFeatureTags.ble, "disconnectBleDeviceCallback", "BTLE_Command_ConnectAddress",
             [=] { cb.transport.connect_address_cb(address, 0); }},
            {kFeatureTags.ble, "writeDataCallback", "BTLE_Command_SendData",
             [=] { cb.transport.send_data_cb(address, sizeof payload, payload); }},
            {kFeatureTags.ble, "startBleDiscoveryCallback", "BTLE_Command_Discovery",
             [=] { cb.transport.discovery_cb(1); }},
            {kFeatureTags.ble, "stopBleDiscoveryCallback", "BTLE_Command_Discovery",
             [=] { cb.transport.discovery_cb(0); }},
            {kFeatureTags.discovery, "deviceFoundCallback", "device_found_callback",
             [=] { cb.discovery.device_found_cb(nullptr, 7, &beacon); }},
            {kFeatureTags.native, "corvelMsgReceivedCallback", "CorvelMsgReceived_cb",
             [=] { cb.corvel.message_received_cb(nullptr, 2, 3, &message); }},
            {kFeatureTags.native, "corvelMsgSentCallback", "CorvelMsgSent_cb",
             [=] { cb.corvel.message_sent_cb(nullptr, 2, 3, -7); }},
            {kFeatureTags.dfu, "firmwareInformationReceivedCallback",
             "DFU_FirmwareInformationReceived_cb",
             [=] { cb.firmware.information_received_cb(nullptr, 1, 2, info); }},
            {kFeatureTags.dfu, "componentUpdateSentCallback", "DFU_ComponentUpdateSent_cb",
             [=] { cb.firmware.component_update_sent_cb(nullptr, 1, 2, 3, 4); }},
            {kFeatureTags.dfu, "componentUpdateConfirmedCallback",
             "DFU_ComponeneUpdateConfirmed_cb",
             [=] { cb.firmware.component_update_confirmed_cb(nullptr, 1, 2, 1); }},
            {kFeatureTags.dfu, "firmwareCommitConfirmedCallback", "DFU_FirmwareCommitConfirmed_cb",
             [=] { cb.firmware.commit_confirmed_cb(nullptr, 1, 2, 1); }},
            {kFeatureTags.dfu, "firmwarePreferenceReceivedCallback",
             "DFU_FirmwarePreferenceReceived_cb",
             [=] { cb.firmware.preference_received_cb(nullptr, 1, 2, 1, info->components, 5); }},
            {kFeatureTags.native, "manifestReceivedCallback", "Bulk_ManifestReceived_cb",
             [=] { cb.bulkClient.manifest_received_cb(nullptr, 1, 2, manifests); }},
            {kFeatureTags.native, "transferStateChangedCallback", "Bulk_TransferStateChanged_cb",
             [=] { cb.bulkClient.transfer_state_changed_cb(nullptr, 1, 2, &header, 3); }},
            {kFeatureTags.native, "dataReceivedCallback", "Bulk_DataReceived_cb",
             [=] { cb.bulkClient.data_received_cb(nullptr, 1, 2, &block); }},
            {kFeatureTags.native, "dataAvailableCallback", "Bulk_DataAvailable_cb",
             [=] { cb.bulkClient.data_available_cb(nullptr, 1, 2, &header); }},
            {kFeatureTags.native, "manifestRequestedCallback", "Bulk_ManifestRequested_cb",
             [=] { cb.bulkServer.manifest_requested_cb(nullptr, 1, 2, 3, &options); }},
            {kFeatureTags.native, "dataRequestedCallback", "Bulk_DataRequested_cb",
             [=] { cb.bulkServer.data_requested_cb(nullptr, 1, 2, &header, 4, 1); }},
            {kFeatureTags.native, "blockSentCallback", "Bulk_BlockSent_cb",
             [=] { cb.bulkServer.block_sent_cb(nullptr, 1, 2, &header, 5, 6); }},
            {kFeatureTags.native, "transferCompletedCallback", "Bulk_TransferCompleted_cb",
             [=] { cb.bulkServer.transfer_completed_cb(nullptr, 1, 2, &header, 7, &checksum); }},
        };
    }
    // Copying is ruled out because the lambdas hold this, data points at payload, and info and
    // manifests point into the vectors; a copy would still refer to the first object. Declaring
    // these also suppresses the implicit moves.
    EveryHandler(const EveryHandler&) = delete;
    EveryHandler& operator=(const EveryHandler&) = delete;

    std::vector<HandlerEvent> events;

private:
    zelKIRO_device_t device;
    uint8_t payload[3] = {'p', 'a', 'y'};
    zelKIRO_data_t data;
    uint8_t address[ZELKIRO_ADDRESS_LEN] = {1, 2, 3, 4, 5, 6};
    zelKIRO_beacon_t beacon;
    zelKIRO_corvelMsg_t message;
    std::vector<uint8_t> infoStorage;
    zelKIRO_firmwareInfo_t* info = nullptr;
    std::vector<uint8_t> listStorage;
    zelKIRO_bulkManifestList_t* manifests = nullptr;
    zelKIRO_bulkDataId_t header;
    zelKIRO_bulkDataBlock_t block;
    zelKIRO_bulkChecksum_t checksum;
    zelKIRO_bulkOptions_t options;
};

// The feature classes with their class-init and init natives.
const struct Feature {
    const char* className;
    // The class-init native looks up the callback methods. Running init without it leaves a bound
    // receiver whose methods are unknown, which one test below relies on.
    const char* classInit;
    // Binds the object from getInstance() and registers with the stack; returns false when there
    // is no instance.
    const char* init;
} kFeatures[] = {
    {kBleClass, "classBleInitNative", "initBleNative"},
    {kDiscoveryClass, "classDiscoveryInitNative", "initDiscoveryNative"},
    {kCorvelClass, "classCorvelInitNative", "initCorvelNative"},
    {kDfuClass, "classDfuInitNative", "initDfuNative"},
    {kBulkClass, "classBulkDataInitNative", "initBulkDataNative"},
};

class KiroJniServiceTest : public JniTest {
protected:
    // Asks getInstance() on each call, so a test that makes it return nothing must keep the object
    // in a local beforehand.
    jobject service() { return instance(kServiceClass); }
    // Covers the feature classes only; the service needs initService() as well before the handlers
    // of every class are bound.
    void initEveryFeature() {
        for (const Feature& f : kFeatures) initFeature(f.className, f.classInit, f.init);
    }
};

// 255 is also what a failed registration returns, so the second case, where the stack really hands
// out 255, can be told from the third only by the log line. In the third the id 9 is on offer but
// must not leak through the failure.
TEST_F(KiroJniServiceTest, RegisterClientReturnsTheStacksIdOr255) {
    struct Case {
        int status;
        uint8_t id;
        jint expected;
        const char* log;
    } cases[] = {
        {0, 9, 9, "registerClientNative - SUCCESS"},
        {0, 255, 255, "registerClientNative - SUCCESS"},
        {3, 9, 255, "registerClientNative - FAIL"},
    };
    initService();
    for (const Case& c : cases) {
        kiro::sim::setResult("stack.registerClient", c.status);
        kiro::sim::setClientId(c.id);
        // Without this the SUCCESS line of the first case would satisfy the check of the second.
        logs.clear();
        EXPECT_EQ(c.expected, callInt(service(), "registerClientNative", "()I")) << c.status;
        EXPECT_TRUE(logs.contains(kTag, c.log, ANDROID_LOG_DEBUG)) << logs.dump();
    }
}

TEST_F(KiroJniServiceTest, ClientAndDeviceNativesNarrowIdsAndHandles) {
    initService();
    // These are the ids left after narrowing to 8 bits, as the stack answers only ids it gave out:
    // 0x101 becomes 1, 0x1FE becomes 0xFE, 300 becomes 44, 0x102 becomes 2 and 0x104 becomes 4.
    for (uint8_t id : {1, 0xFE, 44, 2, 4}) registerClient(id);
    knowHandle(0x2345);
    knowHandle(2);
    kiro::sim::setResult("stack.connect", 7);
    // The handle keeps its low 16 bits, 0x12345 becoming 0x2345. The third argument, 99, does not
    // show up among the arguments the stack receives.
    EXPECT_EQ(7, callInt(service(), "connectNative", "(III)I", 0x101, 0x12345, 99));
    EXPECT_EQ((std::vector<int64_t>{1, 0x2345}), lastCall("stack.connect")->args);

    kiro::sim::setResult("stack.disconnect", 8);
    EXPECT_EQ(8, callInt(service(), "disconnectNative", "(II)I", 0x1FE, 0x10002));
    EXPECT_EQ((std::vector<int64_t>{0xFE, 2}), lastCall("stack.disconnect")->args);

    callVoid(service(), "unregisterClientNative", "(I)V", 300);
    EXPECT_EQ(std::vector<int64_t>{44}, lastCall("stack.unregisterClient")->args);

    // Status 0 is the only success, so the natives turn 0 into true and 1 into false; running both
    // shows that the result is not fixed or inverted.
    for (int status : {0, 1}) {
        kiro::sim::setResult("custom.subscribe", status);
        kiro::sim::setResult("custom.unsubscribe", status);
        EXPECT_EQ(status == 0, callBool(service(), "subscribeCustomMessageNative", "(II)Z", 0x102,
                                        0x10003));
        EXPECT_EQ(status == 0, callBool(service(), "unsubscribeCustomMessageNative", "(II)Z",
                                        0x104, 0x20005));
    }
    EXPECT_EQ((std::vector<int64_t>{2, 3}), lastCall("custom.subscribe")->args);
    EXPECT_EQ((std::vector<int64_t>{4, 5}), lastCall("custom.unsubscribe")->args);
}

TEST_F(KiroJniServiceTest, DeviceAvailablePassesBothArraysButOnlyTheSecondLength) {
    initService();
    kiro::sim::setResult("stack.deviceAvailable", 9);
    // The native passes no length for the first array, so the simulated stack has to be told how
    // many of its bytes to record.
    kiro::sim::setDeviceAvailableFirstLength(3);
    EXPECT_EQ(9, callInt(service(), "deviceAvailableNative", "([BII[B)I", byteArray("abc"), 0x1AB,
                         1234, byteArray("hello")));
    auto call = lastCall("stack.deviceAvailable");
    // 0x1AB is cut to 0xAB and 5 is the length of "hello"; the 1234 is not passed on.
    EXPECT_EQ((std::vector<int64_t>{0xAB, 5}), call->args);
    EXPECT_EQ(B("abc"), B(*call->data));
    EXPECT_EQ(B("hello"), B(*call->data2));

    // Back to 0 because the next call passes a null first array, from which no bytes can be
    // recorded.
    kiro::sim::setDeviceAvailableFirstLength(0);
    callInt(service(), "deviceAvailableNative", "([BII[B)I", nullptr, 1, 0, nullptr);
    call = lastCall("stack.deviceAvailable");
    EXPECT_EQ((std::vector<int64_t>{1, 0}), call->args);
    EXPECT_FALSE(call->data2) << "a null array passes as a null pointer";
}

// Arguments are wider than the record's fields on purpose: client 0x105 must arrive as 5 and
// handle 0x1ABCD as 0xABCD, while the value -7 must keep its sign. The return value is the tag the
// stack assigned, or -1 when nothing was sent.
TEST_F(KiroJniServiceTest, WriteDataBuildsTheRecordFieldByFieldAndReturnsTheTag) {
    initService();
    registerClient(5);
    registerClient(1);
    knowHandle(0xABCD);
    knowHandle(2);
    kiro::sim::setTag(42);
    EXPECT_EQ(42, callInt(service(), "writeDataNative", "(IIII[BZZ)I", 0x105, 0x1ABCD, -7, 99,
                          byteArray("xyz"), JNI_FALSE, JNI_TRUE));
    auto call = lastCall("stack.writeData");
    EXPECT_EQ(std::vector<int64_t>{5}, call->args);
    auto data = call->recordAs<zelKIRO_data_t>();
    EXPECT_EQ(0xABCD, data.handle);
    EXPECT_EQ(-7, data.value);
    // Comes from the last boolean, which is true here while the one before it is false; the next
    // call swaps them to show that the other has no effect.
    EXPECT_EQ(1, data.flag);
    EXPECT_EQ(3, data.length);
    // The contents are checked through the copy recorded during the call, not through the pointer
    // in the record, which is not followed once the native has returned.
    EXPECT_EQ(B("xyz"), B(*call->data));
    EXPECT_TRUE(logs.contains(kTag, "Send Success :: Tag [42]", ANDROID_LOG_DEBUG)) << logs.dump();

    // The first flag is not the record's.
    callInt(service(), "writeDataNative", "(IIII[BZZ)I", 1, 2, 3, 4, byteArray(""), JNI_TRUE,
            JNI_FALSE);
    EXPECT_EQ(0, lastCall("stack.writeData")->recordAs<zelKIRO_data_t>().flag);

    kiro::sim::setResult("stack.writeData", 2);
    EXPECT_EQ(-1, callInt(service(), "writeDataNative", "(IIII[BZZ)I", 1, 2, 3, 4,
                          byteArray("a"), JNI_FALSE, JNI_FALSE))
        << "no tag was assigned";
    EXPECT_TRUE(logs.contains(kTag, "Send Failed", ANDROID_LOG_DEBUG));

    // A result of -1 would also fit a stack that refused the data, so the recorded calls are
    // emptied first; finding none afterwards proves that the native stopped before the stack.
    // 65536 is one more than 16 bits can hold and would be cut to 0.
    kiro::sim::clearCalls();
    EXPECT_EQ(-1, callInt(service(), "writeDataNative", "(IIII[BZZ)I", 1, 2, 3, 4,
                          byteArray(std::string(65536, 'x')), JNI_FALSE, JNI_FALSE))
        << "a block the 16-bit length cannot describe is refused";
    EXPECT_FALSE(lastCall("stack.writeData"));
}

TEST_F(KiroJniServiceTest, CustomMessagesCarryTypeLengthAndFlagUpTo255Bytes) {
    initService();
    registerClient(3);
    registerClient(1);
    knowHandle(4);
    knowHandle(2);
    kiro::sim::setTag(6);
    EXPECT_EQ(6, callInt(service(), "sendCustomMessageNative", "(III[BZ)I", 0x103, 0x10004,
                         0x1FFFF, byteArray("msg"), JNI_TRUE));
    auto call = lastCall("custom.send");
    // Client, handle, type, length and flag in that order: 0x103 is narrowed to 3, 0x10004 to 4
    // and the type 0x1FFFF to 0xFFFF.
    EXPECT_EQ((std::vector<int64_t>{3, 4, 0xFFFF, 3, 1}), call->args);
    EXPECT_EQ(B("msg"), B(*call->data));
    EXPECT_TRUE(logs.contains(kTag, "Send Success :: Tag [6]", ANDROID_LOG_DEBUG));

    // The largest length that fits in 8 bits must still go through whole; one byte more is refused
    // below instead of wrapping to 0.
    EXPECT_EQ(6, callInt(service(), "sendCustomMessageNative", "(III[BZ)I", 1, 2, 3,
                         byteArray(std::string(255, 'm')), JNI_FALSE));
    EXPECT_EQ(255, lastCall("custom.send")->arg(3));
    EXPECT_EQ(0, lastCall("custom.send")->arg(4));

    kiro::sim::clearCalls();
    EXPECT_EQ(-1, callInt(service(), "sendCustomMessageNative", "(III[BZ)I", 1, 2, 3,
                          byteArray(std::string(256, 'm')), JNI_FALSE));
    EXPECT_FALSE(lastCall("custom.send")) << "an 8-bit length cannot carry 256 bytes";

    kiro::sim::setResult("custom.send", 1);
    EXPECT_EQ(-1, callInt(service(), "sendCustomMessageNative", "(III[BZ)I", 1, 2, 3,
                          byteArray("m"), JNI_FALSE));
    EXPECT_TRUE(logs.contains(kTag, "Send Failed", ANDROID_LOG_DEBUG));
}

TEST_F(KiroJniServiceTest, AddressAndDelegateLookups) {
    // The low byte of handle 7 ends the sample address, which is why the expected address below
    // ends in 07.
    kiro::sim::addDevice(sampleDevice(7, "Band"));
    initService();
    // The lookup by address goes through the discovery table, which its own class brings up.
    initFeature(kDiscoveryClass, "classDiscoveryInitNative", "initDiscoveryNative");
    const std::string address = B(std::string("\xa0\xa1\xa2\xa3\xa4\x07", 6));
    EXPECT_EQ(address, describe(callObject(service(), "getAddressNative", "(I)[B", 0x10007)));
    EXPECT_EQ(7, lastCall("stack.getDevice")->arg(0));
    // No device has handle 8, so the lookup gives a null reference and not an empty array.
    EXPECT_EQ("null", describe(callObject(service(), "getAddressNative", "(I)[B", 8)));

    const char* kSig = "([B)Lcom/talvane/server/talvanekiro/AccessoryDelegate;";
    kiro::sim::setDeviceHandle("AA:BB:CC", 7);
    // The text leads to handle 7, and the device with that handle supplies the other two values:
    // transport type 2 and the address.
    EXPECT_EQ("AccessoryDelegate(7, 2, " + address + ")",
              describe(callObject(service(), "getDeviceHandleNative", kSig,
                                  byteArray("AA:BB:CC"))));
    EXPECT_EQ("AA:BB:CC", *lastCall("discovery.getDeviceHandle")->text)
        << "the text is exactly the array, terminated";

    // The lookup of device 7 above is still recorded and would defeat the check that no further
    // one takes place.
    kiro::sim::clearCalls();
    EXPECT_EQ("AccessoryDelegate(0, 0, " + B(std::string(6, '\0')) + ")",
              describe(callObject(service(), "getDeviceHandleNative", kSig, byteArray("??"))));
    EXPECT_FALSE(lastCall("stack.getDevice")) << "handle 0 keeps the zeroed record";

    // Unlike the unknown text before, this one does resolve to a handle, but no device has it. The
    // failed device lookup then gives null, not a delegate of zeros.
    kiro::sim::setDeviceHandle("GONE", 9);
    EXPECT_EQ("null",
              describe(callObject(service(), "getDeviceHandleNative", kSig, byteArray("GONE"))));
}

TEST_F(KiroJniServiceTest, KnownDevicesAreReportedWhenTheCallbackThreadStarts) {
    // Devices must be added before initService(), because the report is made once, as the callback
    // thread starts.
    kiro::sim::addDevice(sampleDevice(0x1234, "Band"));
    // A name that fills its field leaves no terminator.
    kiro::sim::addDevice(sampleDevice(0x10, "ABCDEFGHIJKLMNOP"));
    initService();
    EXPECT_EQ("deviceUpdateCallback(4660, " + sampleArgs(0x1234, "Band") + ")", nextCall());
    // Sixteen letters with no terminator after them: all must arrive, and nothing from the field
    // that follows in the record.
    EXPECT_EQ("deviceUpdateCallback(16, " + sampleArgs(0x10, "ABCDEFGHIJKLMNOP") + ")",
              nextCall());
    EXPECT_EQ(kCallbackThreadName, lastCallThread());
    EXPECT_EQ(2, lastCall("stack.getKnownDevices")->arg(0));
    EXPECT_EQ(1u, logs.countContaining(kTag, "Callback thread attached: ")) << logs.dump();
    EXPECT_EQ(0u, logs.countContaining(kTag, "Unable to find callback method")) << logs.dump();
}

// The report holds the receiver across its calls; a rebind meanwhile, here one that finds no
// instance and so leaves the old reference deleted, must not pull the object from under it (the
// JVM's JNI checks abort on a deleted reference).
TEST_F(KiroJniServiceTest, ReinitDuringTheKnownDeviceReportKeepsItsReceiver) {
    kiro::sim::addDevice(sampleDevice(1, "One"));
    kiro::sim::addDevice(sampleDevice(2, "Two"));
    jobject object = service();
    // Set before initService(), as the report may begin as soon as the callback thread starts. The
    // first device's call then stays inside the managed callback while the main thread rebinds.
    holdNextCall("deviceUpdateCallback");
    initService();
    // A held call is recorded before it waits, so reading it here proves that the report is under
    // way and still has the second device to deliver.
    EXPECT_EQ("deviceUpdateCallback(1, " + sampleArgs(1, "One") + ")", nextCall());
    setNoServiceInstance(true);
    // Runs on the object fetched earlier, since getInstance() now gives nothing. It has to come
    // before the hold runs out after 10 s, or the report would no longer overlap the rebind.
    EXPECT_FALSE(callBool(object, "initNative", "()Z"));
    releaseHeldCall();
    // The second call goes to the receiver taken at the start of the report, although the bridge
    // has none bound by now.
    EXPECT_EQ("deviceUpdateCallback(2, " + sampleArgs(2, "Two") + ")", nextCall());

    // Without a receiver events are dropped; a successful rebind takes them again.
    setNoServiceInstance(false);
    onCallbackThread([] { kiro::sim::callbacks().stack.data_sent_cb(nullptr, 1, 2, 0, 3); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(callBool(object, "initNative", "()Z"));
    onCallbackThread([] { kiro::sim::callbacks().stack.data_sent_cb(nullptr, 1, 2, 0, 4); });
    EXPECT_EQ("dataSentCallback(1, 2, 0, 4)", nextCall(0));
}

TEST_F(KiroJniServiceTest, KnownDeviceReportStaysWithinTheBuffer) {
    kiro::sim::addDevice(sampleDevice(1, "One"));
    kiro::sim::setResult("stack.getKnownDevices", 50);  // claims more than it was given room for
    initService();
    // The count of pending calls below means something only once the report has finished, so the
    // test waits for the thread first.
    waitForCallbackThread();
    EXPECT_EQ("deviceUpdateCallback(1, " + sampleArgs(1, "One") + ")", nextCall());
    EXPECT_EQ(0, pendingCalls());
}

TEST_F(KiroJniServiceTest, DeviceStateChangesCarryEveryField) {
    initService();
    waitForCallbackThread();
    zelKIRO_device_t device = sampleDevice(0x55, "Band");
    // The error number 17 is the second value of the native callback after the null but the last
    // of the managed one, and the handle 0x55 prints as 85.
    onCallbackThread([&] {
        kiro::sim::callbacks().stack.device_state_changed_cb(nullptr, 3, 17, &device, 1);
    });
    EXPECT_EQ("deviceStateChangedCallback(3, 85, " + sampleArgs(0x55, "Band") + ", 1, 17)",
              nextCall(0));

    // With no record to read, the handler logs an error and makes no managed call at all.
    onCallbackThread([] {
        kiro::sim::callbacks().stack.device_state_changed_cb(nullptr, 3, 0, nullptr, 1);
    });
    EXPECT_TRUE(logs.contains(kTag, "zelKIRO_device_t is null", ANDROID_LOG_ERROR));
    EXPECT_EQ(0, pendingCalls());
}

TEST_F(KiroJniServiceTest, StateTwoReachesTheServiceNoSoonerThan300ms) {
    initService();
    waitForCallbackThread();
    zelKIRO_device_t device = sampleDevice(1, "Band");
    long long issued = 0;
    onCallbackThread([&] {
        // Read on the callback thread just before the event, with the same System.nanoTime() clock
        // that lastCallNanos() is compared on. The main thread's wait for the callback thread is
        // therefore not counted in the delay.
        issued = nanoTime();
        kiro::sim::callbacks().stack.device_state_changed_cb(nullptr, 1, 0, &device, 2);
    });
    // Makes sure a call was recorded, so the time read next belongs to this event. Only a lower
    // bound follows, so a slow machine cannot fail the test.
    EXPECT_NE("", nextCall(0));
    EXPECT_GE(lastCallNanos() - issued, 300LL * 1000 * 1000);
}

TEST_F(KiroJniServiceTest, DataAndMessageCallbacksReachTheService) {
    initService();
    waitForCallbackThread();
    const zelKIRO_stackCallbacks_t stack = kiro::sim::callbacks().stack;
    const zelKIRO_customCallbacks_t custom = kiro::sim::callbacks().custom;
    // 0xff is not valid text, so it comes through intact only if the data travels as bytes and not
    // as a string.
    uint8_t bytes[] = {'h', 'i', 0xff};
    zelKIRO_data_t data;
    std::memset(&data, 0, sizeof data);
    data.handle = 0x4321;
    data.value = -5;
    data.length = 3;
    data.bytes = bytes;
    // No data with a null pointer must reach the service as an empty array, printed b"", and not
    // as null.
    zelKIRO_data_t empty = data;
    empty.length = 0;
    empty.bytes = nullptr;

    // All five are fired in one go and must be recorded in that order. The ids 0x1234 and 0xFFFF
    // have to arrive unsigned, as 4660 and 65535, while -2 keeps its sign; the last message takes
    // only 2 of the 3 bytes.
    onCallbackThread([&] {
        stack.data_sent_cb(nullptr, 1, 0x1234, 3, 200);
        stack.data_received_cb(nullptr, 2, &data);
        stack.data_received_cb(nullptr, 2, &empty);
        custom.message_sent_cb(nullptr, 4, 0xFFFF, -2, 9);
        custom.message_received_cb(nullptr, 5, 6, 0xFFFF, 2, bytes);
    });
    EXPECT_EQ("dataSentCallback(1, 4660, 3, 200)", nextCall(0));
    EXPECT_EQ("dataReceivedCallback(2, 17185, -5, " + B("hi\xff") + ")", nextCall(0));
    EXPECT_EQ("dataReceivedCallback(2, 17185, -5, b\"\")", nextCall(0));
    EXPECT_EQ("customMessageSentCallback(4, 65535, -2, 9)", nextCall(0));
    EXPECT_EQ("customMessageReceivedCallback(5, 6, 65535, " + B("hi") + ")", nextCall(0));

    onCallbackThread([&] { stack.data_received_cb(nullptr, 2, nullptr); });
    EXPECT_TRUE(logs.contains(kTag, "zelKIRO_data_t is null", ANDROID_LOG_ERROR));
    EXPECT_EQ(0, pendingCalls());
}

TEST_F(KiroJniServiceTest, CallbacksFromAnotherThreadAreDropped) {
    initService();
    waitForCallbackThread();
    const zelKIRO_stackCallbacks_t stack = kiro::sim::callbacks().stack;
    // This thread is not the one the bridge attached, so the handler must give up before any
    // managed call, leaving both a general line and one with its own name.
    kiro::sim::runOnOtherThread([&] { stack.data_sent_cb(nullptr, 1, 2, 0, 3); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag, "callback env failed", ANDROID_LOG_ERROR)) << logs.dump();
    EXPECT_TRUE(logs.contains(kTag, "Callback: 'data_sent_callback' is not called on the correct thread",
                              ANDROID_LOG_ERROR));

    // A thread-end event from a stranger leaves the callback thread attached.
    kiro::sim::runOnOtherThread([&] { stack.thread_event_cb(nullptr, 2); });
    EXPECT_TRUE(logs.contains(kTag,
                              "Callback: 'thread_event_callback' is not called on the correct thread",
                              ANDROID_LOG_ERROR));
    EXPECT_TRUE(threadAlive(kCallbackThreadName));
    // The same event on the right thread still gets through, which shows that the stranger's end
    // event did not release the environment the handlers use.
    onCallbackThread([&] { stack.data_sent_cb(nullptr, 1, 2, 0, 3); });
    EXPECT_EQ("dataSentCallback(1, 2, 0, 3)", nextCall(0));
}

TEST_F(KiroJniServiceTest, AnExceptionFromTheServiceIsLoggedAndCleared) {
    initService();
    waitForCallbackThread();
    const zelKIRO_stackCallbacks_t stack = kiro::sim::callbacks().stack;
    // Affects the next call of the method only. The recorder notes the call before it throws, so
    // both calls are read back below.
    throwFromNextCall("dataSentCallback");
    // Both events run in one task, so the second follows directly on the throw; JNI does not allow
    // ordinary calls while an exception is pending, so it depends on the first having been
    // cleared.
    onCallbackThread([&] {
        stack.data_sent_cb(nullptr, 1, 2, 0, 3);
        stack.data_sent_cb(nullptr, 1, 2, 0, 4);
    });
    EXPECT_TRUE(logs.contains(kTag, "An exception was thrown by callback 'data_sent_callback'.",
                              ANDROID_LOG_ERROR))
        << logs.dump();
    EXPECT_EQ("dataSentCallback(1, 2, 0, 3)", nextCall(0));
    EXPECT_EQ("dataSentCallback(1, 2, 0, 4)", nextCall(0)) << "the bridge goes on after it";
}

// Every handler of the bridge clears what its receiver throws, under its own name, so that the
// callback thread goes on with the next event: each is thrown at once and then called again.
TEST_F(KiroJniServiceTest, EveryHandlerLogsAndClearsItsReceiversException) {
    initService();
    initEveryFeature();
    waitForCallbackThread();
    // Built after all the init natives, so the copied callback tables are filled in.
    EveryHandler every;
    for (const HandlerEvent& c : every.events) {
        SCOPED_TRACE(std::string(c.handler) + " -> " + c.method);
        logs.clear();
        throwFromNextCall(c.method);
        onCallbackThread([&] {
            c.fire();
            c.fire();
        });
        // Exactly one line for two events: the first call throws and the second does not. The log
        // was emptied for this event, so an earlier handler of the same name cannot add to the
        // count.
        EXPECT_EQ(1u, logs.count(kTag, std::string("An exception was thrown by callback '") +
                                           c.handler + "'.",
                                 ANDROID_LOG_ERROR))
            << logs.dump();
        // rfind with position 0 can match only at the very start, so 0 means the recorded call
        // begins with this method's name and an opening bracket.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(0u, nextCall(0).rfind(std::string(c.method) + "(", 0)) << "call " << i;
        EXPECT_EQ(0, pendingCalls());
    }
}

// Bound receivers whose callback methods were never looked up (no class-init native ran): every
// handler drops its event with its own line instead of calling through a missing method.
TEST_F(KiroJniServiceTest, EveryHandlerDropsItsEventWhenItsMethodIsUnbound) {
    // Calls initNative directly, because initService() would run the class-init native too and so
    // look up the methods.
    ASSERT_TRUE(callBool(instance(kServiceClass), "initNative", "()Z"));
    for (const auto& f : kFeatures) ASSERT_TRUE(callBool(instance(f.className), f.init, "()Z"));
    waitForCallbackThread();
    EveryHandler every;
    for (const HandlerEvent& c : every.events) {
        SCOPED_TRACE(c.handler);
        logs.clear();
        onCallbackThread(c.fire);
        EXPECT_EQ(0, pendingCalls());
        // The exact count under the event's own tag shows that the drop was reported once, by the
        // handler concerned and under its own name.
        EXPECT_EQ(1u, logs.count(c.tag, std::string(c.handler) +
                                            ": no managed receiver bound, event dropped",
                                 ANDROID_LOG_ERROR))
            << logs.dump();
    }
}

// The known-device report goes on past a device whose report throws.
TEST_F(KiroJniServiceTest, KnownDeviceReportGoesOnPastAThrowingReceiver) {
    kiro::sim::addDevice(sampleDevice(1, "one"));
    kiro::sim::addDevice(sampleDevice(2, "two"));
    // Armed before initService(), since the first report may be made as soon as the thread starts;
    // it hits device 1 and leaves device 2 to show that the loop goes on.
    throwFromNextCall("deviceUpdateCallback");
    initService();
    waitForCallbackThread();
    EXPECT_EQ("deviceUpdateCallback(1, " + sampleArgs(1, "one") + ")", nextCall(0));
    EXPECT_EQ("deviceUpdateCallback(2, " + sampleArgs(2, "two") + ")", nextCall(0));
    // The report runs inside the thread event handler, so the exception is logged under that name
    // and not under deviceUpdateCallback.
    EXPECT_EQ(1u, logs.count(kTag, "An exception was thrown by callback 'thread_event_callback'.",
                             ANDROID_LOG_ERROR))
        << logs.dump();
}

// A feature class whose getInstance() gives nothing: its init fails with its own line before
// the stack hears of it, and the instance bound before is let go, so events are dropped.
TEST_F(KiroJniServiceTest, FeatureBindFailuresDropTheEarlierReceiver) {
    initService();
    waitForCallbackThread();
    // Captured by reference in the bulk event below, so it has to be declared outside the cases
    // and outlive them.
    zelKIRO_bulkDataId_t header;
    std::memset(&header, 0, sizeof header);
    header.length = 1;
    struct Case {
        const char* className;
        const char* classInit;
        const char* init;
        const char* tag;
        // The number the bridge prints in its failure message, compared literally; if the bridge's
        // number changes, it has to be changed here as well.
        int line;
        // The stack call whose recorded count must stay the same across the failed init.
        const char* stackInit;
        std::function<void()> event;  // one the bound receiver would hear
    } cases[] = {
        {kBleClass, "classBleInitNative", "initBleNative", "KiroLeAdapterServiceJNI", 261,
         "transport.init", [&] { kiro::sim::callbacks().transport.discovery_cb(1); }},
        {kDiscoveryClass, "classDiscoveryInitNative", "initDiscoveryNative", "KiroDiscoveryJNI", 186,
         "discovery.init", nullptr},
        {kCorvelClass, "classCorvelInitNative", "initCorvelNative", "KiroNativeJNI", 159,
         "corvel.init", [&] { kiro::sim::callbacks().corvel.message_sent_cb(nullptr, 2, 3, -7); }},
        {kDfuClass, "classDfuInitNative", "initDfuNative", "KiroDfuJNI", 502, "firmware.init",
         [&] { kiro::sim::callbacks().firmware.component_update_sent_cb(nullptr, 1, 2, 3, 4); }},
        {kBulkClass, "classBulkDataInitNative", "initBulkDataNative", "KiroNativeJNI", 872,
         "bulkClient.init",
         [&] { kiro::sim::callbacks().bulkServer.block_sent_cb(nullptr, 1, 2, &header, 5, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        initFeature(c.className, c.classInit, c.init);
        // Discovery has no event, and an empty std::function tests as false; calling it would
        // throw. For that class only the failed init is checked.
        if (c.event) {
            onCallbackThread(c.event);
            ASSERT_EQ(1, pendingCalls()) << "bound at first";
            // Takes the recorded call out, so that the later check for 0 pending calls sees only
            // what comes after the failed bind.
            nextCall(0);
        }
        // The successful init just above is already recorded, so the counts before and after are
        // compared instead of expecting none.
        const size_t inits = kiro::sim::calls(c.stackInit).size();
        jobject object = instance(c.className);
        logs.clear();
        setNoInstance(c.className, true);
        EXPECT_FALSE(callBool(object, c.init, "()Z"));
        // Only getInstance() works again from here; the bridge has not been initialised again, so
        // it must still be without a receiver when the event fires below.
        setNoInstance(c.className, false);
        EXPECT_TRUE(logs.contains(c.tag,
                                  "Failed to retrieve getInstance() object methodID @ line " +
                                      std::to_string(c.line),
                                  ANDROID_LOG_ERROR))
            << logs.dump();
        EXPECT_EQ(inits, kiro::sim::calls(c.stackInit).size()) << "the stack is not initialised";
        if (c.event) {
            onCallbackThread(c.event);
            EXPECT_EQ(0, pendingCalls()) << "no receiver after the failed bind";
        }
    }
}

TEST_F(KiroJniServiceTest, TheThreadEndEventDetachesTheCallbackThread) {
    initService();
    waitForCallbackThread();
    EXPECT_TRUE(threadAlive(kCallbackThreadName));
    kiro::sim::stopCallbackThread();
    // Checked without waiting, so the detach has to be complete by the time stopCallbackThread()
    // returns.
    EXPECT_FALSE(threadAlive(kCallbackThreadName));
}

TEST_F(KiroJniServiceTest, InitNativeRebindsAndRefusesAnEmptyInstance) {
    // Only the class-init native runs here, not initService(), whose own init would already be
    // recorded and spoil the check that the stack has heard nothing.
    callStaticVoid(kServiceClass, "classInitNative", "()V");
    jobject object = service();
    setNoServiceInstance(true);
    EXPECT_FALSE(callBool(object, "initNative", "()Z"));
    EXPECT_TRUE(logs.contains(kTag, "Failed to retrieve getInstance() methodID @ line 626",
                              ANDROID_LOG_ERROR))
        << logs.dump();
    // The instance is checked before the stack is initialised, so a refused init leaves no trace
    // there.
    EXPECT_FALSE(lastCall("stack.init"));

    setNoServiceInstance(false);
    EXPECT_TRUE(callBool(service(), "initNative", "()Z"));
    // A second init is allowed and goes to the stack again, hence two calls each of stack.init and
    // custom.init. The receiver is replaced and not added, so the single event below is delivered
    // once.
    EXPECT_TRUE(callBool(service(), "initNative", "()Z"));
    EXPECT_EQ(2u, kiro::sim::calls("stack.init").size());
    EXPECT_EQ(2u, kiro::sim::calls("custom.init").size());
    waitForCallbackThread();
    onCallbackThread([] { kiro::sim::callbacks().stack.data_sent_cb(nullptr, 1, 2, 0, 3); });
    EXPECT_EQ("dataSentCallback(1, 2, 0, 3)", nextCall(0));
    EXPECT_EQ(0, pendingCalls()) << "one receiver, called once";
}

} // namespace
} // namespace kirotest
