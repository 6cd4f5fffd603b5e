// The Bluetooth LE adapter class: its events into the stack's transport table and the stack's
// transport commands back into it.
#include "JvmHarness.h"

#include <android/log.h>

namespace kirotest {
namespace {

using kiro::sim::lastCall;

// Drives the adapter's natives with Java arguments and the transport callbacks from C++, against a
// simulated stack that records the calls it gets. Towards the stack, a test calls a native and
// reads the record back with lastCall: integers in args, the address in data, further bytes in
// data2. Towards Java, a test takes the transport callback table, calls it on the callback thread
// and reads the resulting adapter calls as strings, in order, with nextCall. The natives must be
// initialised first, and the command test also starts the service and waits for its callback
// thread. Log text and level are part of what is checked.
constexpr const char* kTag = "KiroLeAdapterServiceJNI";
const std::string kAddress("\x01\x02\x03\x04\x05\x06", 6);

class KiroJniBleAdapterTest : public JniTest {
protected:
    jobject adapter() { return instance(kBleClass); }
    void init() { initFeature(kBleClass, "classBleInitNative", "initBleNative"); }
};

TEST_F(KiroJniBleAdapterTest, AdapterEventsReachTheTransportTable) {
    init();
    EXPECT_TRUE(logs.contains(kTag, "initBleNative: ", ANDROID_LOG_INFO)) << logs.dump();
    // The leading 0 comes back as the first argument of the events below too, so their own values
    // start at index 1.
    EXPECT_EQ((std::vector<int64_t>{0, 0}), lastCall("transport.init")->args);

    struct Case {
        const char* native;
        std::function<void(jobject)> call;
        const char* entry;
        std::vector<int64_t> args;
        std::string data2;  // the bytes after the address, when the entry takes some
    } cases[] = {
        {"bleBondStateChangedNative",
         [](jobject a) { callVoid(a, "bleBondStateChangedNative", "([BZ)V", byteArray(kAddress), JNI_TRUE); },
         "transport.bondStateChanged", {0, 1}, ""},
        {"bleConnectionStateChangedNative",
         [](jobject a) {
             // JNI_FALSE arrives as 0, and 0x12345 must arrive whole: this value needs 17 bits, so
             // a cut to 16 would show up as 0x2345.
             callVoid(a, "bleConnectionStateChangedNative", "([BZI)V", byteArray(kAddress),
                      JNI_FALSE, 0x12345);
         },
         "transport.connectionStateChanged", {0, 0, 0x12345}, ""},
        {"bleDataWriteCompleteNative",
         [](jobject a) { callVoid(a, "bleDataWriteCompleteNative", "([BZ)V", byteArray(kAddress), JNI_TRUE); },
         "transport.dataWriteComplete", {0, 1}, ""},
        {"bleReceivedDataNative",
         [](jobject a) {
             // The array holds seven bytes but the length says 3, so the stack must get "pay" and
             // a count of 3.
             callVoid(a, "bleReceivedDataNative", "([B[BI)V", byteArray(kAddress),
                      byteArray("payload"), 3);
         },
         "transport.dataReceived", {0, 3}, "pay"},
        {"bleMtuChangedNative",
         [](jobject a) { callVoid(a, "bleMtuChangedNative", "([BI)V", byteArray(kAddress), 0x10017); },
         "transport.mtuChanged", {0, 0x17}, ""},
        {"bleCongestedNative",
         [](jobject a) { callVoid(a, "bleCongestedNative", "([BZ)V", byteArray(kAddress), JNI_TRUE); },
         "transport.congested", {0, 1}, ""},
    };
    for (const Case& c : cases) {
        // Without this, a name logged by an earlier case could satisfy the log check at the end of
        // the loop.
        logs.clear();
        c.call(adapter());
        auto call = lastCall(c.entry);
        ASSERT_TRUE(call) << c.native;
        EXPECT_EQ(c.args, call->args) << c.native;
        EXPECT_EQ(B(kAddress), B(*call->data)) << c.native;
        if (!c.data2.empty()) {
            EXPECT_EQ(B(c.data2), B(*call->data2)) << c.native;
        }
        EXPECT_TRUE(logs.contains(kTag, c.native, ANDROID_LOG_DEBUG)) << c.native << logs.dump();
    }

    logs.clear();
    callVoid(adapter(), "bleAdapterStateChanged", "(Z)V", JNI_TRUE);
    EXPECT_EQ((std::vector<int64_t>{0, 1}), lastCall("transport.adapterStateChanged")->args);
    EXPECT_TRUE(logs.contains(kTag, "bleAdapterStateChanged", ANDROID_LOG_INFO));

    logs.clear();
    callVoid(adapter(), "bleDeviceFoundNative", "([B[BII)V", byteArray(kAddress),
             byteArray("scandata"), 5, -60);
    auto found = lastCall("transport.deviceFound");
    EXPECT_EQ((std::vector<int64_t>{0, 5, -60}), found->args);
    EXPECT_EQ(B("scand"), B(*found->data2));
    // Holds because the log was emptied just before the one device-found call.
    EXPECT_TRUE(logs.linesWithTag(kTag).empty()) << "device-found events are not logged";
}

TEST_F(KiroJniBleAdapterTest, AddressesAndLengthsNeverReachPastTheManagedArrays) {
    init();
    // A length beyond the array is cut to the array; the RSSI keeps its sign as 16 bits.
    callVoid(adapter(), "bleDeviceFoundNative", "([B[BII)V", byteArray(kAddress), byteArray("ab"),
             10, 0x1FFC4);
    auto found = lastCall("transport.deviceFound");
    // 10 is cut to the two bytes of "ab". The low 16 bits of 0x1FFC4 are 0xFFC4, or 65476, which
    // as a signed 16-bit value is 65476 - 65536 = -60.
    EXPECT_EQ((std::vector<int64_t>{0, 2, -60}), found->args);
    EXPECT_EQ(B("ab"), B(*found->data2));

    callVoid(adapter(), "bleReceivedDataNative", "([B[BI)V", byteArray(kAddress), byteArray("xy"),
             1000);
    EXPECT_EQ(2, lastCall("transport.dataReceived")->arg(1));

    // The stack reads six address bytes: a shorter array is padded, not overrun.
    callVoid(adapter(), "bleCongestedNative", "([BZ)V", byteArray("\x0a\x0b\x0c"), JNI_FALSE);
    // The explicit size 6 keeps the three zero bytes; built from the literal alone, the string
    // would end at the first zero and hold three bytes.
    EXPECT_EQ(B(std::string("\x0a\x0b\x0c\0\0\0", 6)), B(*lastCall("transport.congested")->data));

    // With the records emptied, a missing mtuChanged entry below means that the null address
    // stopped this very call.
    kiro::sim::clearCalls();
    callVoid(adapter(), "bleMtuChangedNative", "([BI)V", nullptr, 23);
    EXPECT_FALSE(lastCall("transport.mtuChanged"));
    EXPECT_TRUE(logs.contains(kTag, "bleMtuChangedNative: address is null", ANDROID_LOG_ERROR));
}

TEST_F(KiroJniBleAdapterTest, TransportCommandsReachTheAdapter) {
    initService();
    init();
    waitForCallbackThread();
    // Copied after initialisation, because the commands are invoked straight through these
    // function pointers.
    const zelKIRO_transportCallbacks_t transport = kiro::sim::callbacks().transport;
    const auto* address = reinterpret_cast<const uint8_t*>(kAddress.data());
    const auto* data = reinterpret_cast<const uint8_t*>("abc");
    onCallbackThread([&] {
        transport.connect_address_cb(address, 0);
        transport.connect_address_cb(address, 1);
        // The second argument picks the action: 0 disconnects, 1 connects with true and 2 connects
        // with false.
        transport.connect_address_cb(address, 2);
        transport.send_data_cb(address, 3, data);
        transport.discovery_cb(1);
        transport.discovery_cb(0);
        // 7 is neither of the two usual values and must end in a stop, as 0 does; of the three
        // values sent, just 1 starts discovery.
        transport.discovery_cb(7);
    });
    EXPECT_EQ("disconnectBleDeviceCallback(" + B(kAddress) + ")", nextCall(0));
    EXPECT_EQ("connectBleDeviceCallback(" + B(kAddress) + ", true)", nextCall(0));
    EXPECT_EQ("connectBleDeviceCallback(" + B(kAddress) + ", false)", nextCall(0));
    EXPECT_EQ("writeDataCallback(" + B(kAddress) + ", " + B("abc") + ", 3)", nextCall(0));
    EXPECT_EQ("startBleDiscoveryCallback()", nextCall(0));
    EXPECT_EQ("stopBleDiscoveryCallback()", nextCall(0));
    EXPECT_EQ("stopBleDiscoveryCallback()", nextCall(0));
    // Exact counts, so a command that logged twice or not at all would fail: three connects, one
    // send, three discovery commands.
    EXPECT_EQ(3u, logs.count(kTag, "BTLE_Command_ConnectAddress", ANDROID_LOG_INFO));
    EXPECT_EQ(1u, logs.count(kTag, "BTLE_Command_SendData", ANDROID_LOG_DEBUG));
    EXPECT_EQ(3u, logs.count(kTag, "BTLE_Command_Discovery", ANDROID_LOG_DEBUG));

    onCallbackThread([&] {
        transport.connect_address_cb(nullptr, 1);
        transport.send_data_cb(nullptr, 3, data);
    });
    // The seven calls above were already taken by nextCall, so anything pending here would come
    // from the null addresses.
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag, "Address is null in BTLE_Command_ConnectAddress"));
    EXPECT_TRUE(logs.contains(kTag, "Address is null in BTLE_Command_SendData"));

    // The same command with the value 1 started discovery above, so the thread is what makes it
    // fail here.
    kiro::sim::runOnOtherThread([&] { transport.discovery_cb(1); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag, "Callback: 'BTLE_Command_Discovery' is not called on the correct thread",
                              ANDROID_LOG_ERROR));
}

} // namespace
} // namespace kirotest
