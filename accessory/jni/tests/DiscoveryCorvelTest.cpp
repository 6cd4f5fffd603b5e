// The discovery and Corvel classes: filters and messages into the stack, beacons and messages
// back.
#include "JvmHarness.h"

#include <android/log.h>

#include <cstring>

namespace kirotest {
namespace {

using kiro::sim::lastCall;

constexpr const char* kDiscoveryTag = "KiroDiscoveryJNI";
constexpr const char* kCorvelTag = "KiroNativeJNI";

class KiroJniDiscoveryTest : public JniTest {
protected:
    jobject manager() { return instance(kDiscoveryClass); }
    void init() {
        initFeature(kDiscoveryClass, "classDiscoveryInitNative", "initDiscoveryNative");
    }
};

// Turns the raw filter bytes back into records. The call must have data, so the case without
// filters is checked before this is used, and the data must be a whole number of filters because
// every byte of it is copied.
std::vector<zelKIRO_discoveryFilter_t> filtersOf(const kiro::sim::Call& call) {
    std::vector<zelKIRO_discoveryFilter_t> filters(call.data->size() / sizeof(zelKIRO_discoveryFilter_t));
    std::memcpy(filters.data(), call.data->data(), call.data->size());
    return filters;
}

TEST_F(KiroJniDiscoveryTest, StartDiscoverySendsOneFilterPerPairOfShorts) {
    initService();
    init();
    // The client ids used below are registered first, in the form they have after being cut to 8
    // bits.
    for (uint8_t id : {0xFE, 1, 3}) registerClient(id);
    EXPECT_TRUE(logs.contains(kDiscoveryTag, "initDiscoveryNative: ", ANDROID_LOG_INFO));
    kiro::sim::setResult("discovery.startDiscovery", 3);
    const char* kSig = "(I[S)I";

    // 0x1FE is cut to 0xFE. An id above 127 also shows that it is passed on unsigned, as 254 and
    // not as -2.
    EXPECT_EQ(3, callInt(manager(), "startDiscoveryNative", kSig, 0x1FE, nullptr));
    auto call = lastCall("discovery.startDiscovery");
    EXPECT_EQ((std::vector<int64_t>{0xFE, 0}), call->args);
    EXPECT_FALSE(call->data) << "no filters pass as a null pointer";

    // Five shorts give two filters, (1, 2) and (-1, 0x7FFF); the 9 has no partner.
    EXPECT_EQ(3, callInt(manager(), "startDiscoveryNative", kSig, 1,
                         shortArray({1, 2, -1, 0x7FFF, 9})));
    call = lastCall("discovery.startDiscovery");
    EXPECT_EQ((std::vector<int64_t>{1, 2}), call->args) << "the odd fifth short is ignored";
    auto filters = filtersOf(*call);
    ASSERT_EQ(2u, filters.size());
    EXPECT_EQ(1u, filters[0].first);
    EXPECT_EQ(2u, filters[0].second);
    // The short -1 has the bits 0xFFFF and must become 65535. Widened with its sign, it would be
    // 4294967295 in an unsigned 32-bit field.
    EXPECT_EQ(65535u, filters[1].first) << "widened without sign";
    EXPECT_EQ(0x7FFFu, filters[1].second);
    EXPECT_EQ(0, filters[1].reserved[0] | filters[1].reserved[1]);

    kiro::sim::clearCalls();
    // 512 shorts make 256 pairs, one more than 8 bits can count; cut to 8 bits the count would be
    // 0. The bridge answers 5 without calling the stack.
    EXPECT_EQ(5, callInt(manager(), "startDiscoveryNative", kSig, 1,
                         shortArray(std::vector<jshort>(512, 1))))
        << "256 filters do not fit the 8-bit count";
    EXPECT_FALSE(lastCall("discovery.startDiscovery"));

    kiro::sim::setResult("discovery.stopDiscovery", 6);
    EXPECT_EQ(6, callInt(manager(), "stopDiscoveryNative", "(I)I", 0x103));
    EXPECT_EQ(std::vector<int64_t>{3}, lastCall("discovery.stopDiscovery")->args);
}

// Fills the fields with values that differ from each other, so that swapped callback arguments
// show up in the expected text. Zeroing the record first ends the short texts, which are copied
// without a terminator.
zelKIRO_beacon_t sampleBeacon() {
    zelKIRO_beacon_t b;
    std::memset(&b, 0, sizeof b);
    std::memcpy(b.transportAddress, "\x11\x22\x33\x44\x55\x66", 6);
    // The high values check unsigned widening: 0xFFFE must reach Java as 65534, and 0xF4 below as
    // 244. value9 and rssi are negative to check that signed fields keep their sign.
    b.value2 = 0xFFFE;
    b.value3 = 3;
    b.value4 = 0xF4;
    b.value5 = 5;
    std::memcpy(b.name, "Beacon", 6);
    std::memcpy(b.discoveryId, "disc-id-1", 9);
    b.value9 = -9;
    b.dataLength = 4;
    std::memcpy(b.data, "\x01\x02\x03\x04", 4);
    b.rssi = -60;
    return b;
}

TEST_F(KiroJniDiscoveryTest, DiscoveredBeaconsReachTheManager) {
    initService();
    init();
    waitForCallbackThread();
    const zelKIRO_discoveryCallbacks_t discovery = kiro::sim::callbacks().discovery;
    zelKIRO_beacon_t beacon = sampleBeacon();
    zelKIRO_beacon_t oversized = sampleBeacon();
    // The record claims 30 bytes but its data field holds 23. The handler must cut the copy to the
    // field, not trust the length.
    oversized.dataLength = 30;
    std::memset(oversized.data, 'd', sizeof oversized.data);
    onCallbackThread([&] {
        discovery.device_found_cb(nullptr, 7, &beacon);
        discovery.device_found_cb(nullptr, 7, &oversized);
        discovery.device_found_cb(nullptr, 7, nullptr);
    });
    // Both beacons share these leading arguments and differ only in their data. The address comes
    // after the discovery id here, although the record is filled with the address first.
    const std::string fields = "deviceFoundCallback(7, 65534, 3, 244, 5, " + B("Beacon") + ", " +
                               B("disc-id-1") + ", " + B("\x11\x22\x33\x44\x55\x66") + ", -9, ";
    EXPECT_EQ(fields + B("\x01\x02\x03\x04") + ", -60)", nextCall(0));
    EXPECT_EQ(fields + B(std::string(23, 'd')) + ", -60)", nextCall(0))
        << "beacon data stops at the record's 23 bytes";
    // Two beacons were taken from the queue, so an empty queue shows that the null beacon made no
    // Java call.
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kDiscoveryTag, "device_found_callback: beacon is null",
                              ANDROID_LOG_ERROR));

    // An exception left pending by the Java callback would spoil the JNI calls that follow on that
    // thread. The bridge has to log it, under the service's tag and with the handler's name.
    throwFromNextCall("deviceFoundCallback");
    onCallbackThread([&] { discovery.device_found_cb(nullptr, 7, &beacon); });
    EXPECT_TRUE(logs.contains("KiroServiceJNI",
                              "An exception was thrown by callback 'device_found_callback'."));
}

TEST_F(KiroJniDiscoveryTest, HandlersBeforeAnyCallbackThreadAreDropped) {
    init();  // the stack's own init, which starts the callback thread, has not run
    // The callback table can be read here because the feature's own init is enough to register it.
    const zelKIRO_discoveryCallbacks_t discovery = kiro::sim::callbacks().discovery;
    zelKIRO_beacon_t beacon = sampleBeacon();
    // With no callback thread recorded yet, no thread counts as the correct one, so the beacon is
    // logged and dropped.
    kiro::sim::runOnOtherThread([&] { discovery.device_found_cb(nullptr, 7, &beacon); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kDiscoveryTag,
                              "Callback: 'device_found_callback' is not called on the correct thread",
                              ANDROID_LOG_ERROR))
        << logs.dump();
}

class KiroJniCorvelTest : public JniTest {
protected:
    jobject manager() { return instance(kCorvelClass); }
    void init() { initFeature(kCorvelClass, "classCorvelInitNative", "initCorvelNative"); }
    // The stack answers only the client id and device handle it gave out: 1 and 2 here.
    void initWithPeer() {
        initService();
        init();
        registerClient(1);
        knowHandle(2);
    }
};

TEST_F(KiroJniCorvelTest, MessagesUpTo200BytesAreSent) {
    initWithPeer();
    EXPECT_TRUE(logs.contains(kCorvelTag, "initCorvelNative: ", ANDROID_LOG_INFO));
    kiro::sim::setResult("corvel.send", 6);
    // 200 bytes is the longest message accepted, and the next one tried, at 201, is refused.
    const std::string message(200, 'c');
    // As elsewhere, the client id is cut to 8 bits and the handle to 16, which makes them 1 and 2.
    EXPECT_EQ(6, callInt(manager(), "sendCorvelMsgNative", "(II[B)I", 0x101, 0x10002,
                         byteArray(message)));
    auto call = lastCall("corvel.send");
    EXPECT_EQ((std::vector<int64_t>{1, 2}), call->args);
    auto record = call->recordAs<zelKIRO_corvelMsg_t>();
    EXPECT_EQ(200, record.length);
    // The text is compared by explicit length, since a message of the full 200 bytes need not end
    // in a zero.
    EXPECT_EQ(message, std::string(reinterpret_cast<const char*>(record.message), 200));

    kiro::sim::clearCalls();
    EXPECT_EQ(5, callInt(manager(), "sendCorvelMsgNative", "(II[B)I", 1, 2,
                         byteArray(std::string(201, 'c'))));
    EXPECT_TRUE(logs.contains(kCorvelTag, "sendCorvelMsgNative: corvel msg is invalid",
                              ANDROID_LOG_ERROR));
    // A null array gives 4, a different result from the 5 for a message that is too long.
    EXPECT_EQ(4, callInt(manager(), "sendCorvelMsgNative", "(II[B)I", 1, 2, nullptr));
    EXPECT_TRUE(logs.contains(kCorvelTag, "sendCorvelMsgNative: failed to allocate, cv_msg is null"));
    // Covers both refusals above, because the recorded calls were cleared before the first of
    // them.
    EXPECT_FALSE(lastCall("corvel.send"));
}

TEST_F(KiroJniCorvelTest, StackMessagesReachTheManager) {
    initService();
    init();
    waitForCallbackThread();
    const zelKIRO_corvelCallbacks_t corvel = kiro::sim::callbacks().corvel;
    zelKIRO_corvelMsg_t message;
    std::memset(&message, 0, sizeof message);
    message.length = 3;
    std::memcpy(message.message, "abc", 3);
    // One byte over the limit. Unlike an oversized beacon, whose data is cut short, a message with
    // a bad length is dropped whole.
    zelKIRO_corvelMsg_t corrupt = message;
    corrupt.length = 201;
    onCallbackThread([&] {
        corvel.message_received_cb(nullptr, 1, 0x1234, &message);
        corvel.message_sent_cb(nullptr, 2, 3, -7);
        corvel.message_received_cb(nullptr, 1, 2, nullptr);
        corvel.message_received_cb(nullptr, 1, 2, &corrupt);
    });
    // The handle 0x1234 is 4660 in decimal, which is how the recorder prints it.
    EXPECT_EQ("corvelMsgReceivedCallback(1, 4660, " + B("abc") + ")", nextCall(0));
    EXPECT_EQ("corvelMsgSentCallback(2, 3, -7)", nextCall(0));
    EXPECT_EQ(0, pendingCalls()) << "a missing or overlong message is dropped";
    EXPECT_TRUE(logs.contains(kCorvelTag, "CorvelMsgReceived_cb: cv_msg is NULL"));
}

} // namespace
} // namespace kirotest
