// The callback adapters called directly, as the binder stub would call them.
#include <gtest/gtest.h>

#include <android/log.h>
#include <logcapture/LogCapture.h>

#include <com/talvane/quillet/internal/AndroidBLEScanCallbackImpl.h>
#include <com/talvane/quillet/internal/AndroidBTGattCallbackImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsConnStateChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsDeviceNameChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsInt1CbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsLocaleChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsOOBEEventCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsRegStateChangeCbImpl.h>
#include <com/talvane/quillet/internal/NativeIPMonitorCallback.h>
#include <com/talvane/quillet/internal/SimProxyDirectiveCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyEventStatusCallbackImpl.h>
#include <com/talvane/quillet/internal/SimProxyPublishStatusCallbackImpl.h>

namespace {

using namespace com::talvane::quillet;
using android::binder::Status;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::os::ParcelUuid;
using interfaces::ParcelByteArray;

// Varies just the high half, so ids made from different arguments compare unequal.
std::shared_ptr<ParcelUuid> uuid(int64_t high) {
    return std::make_shared<ParcelUuid>(high, 0x1234);
}

// What the client saw during each call: the adapter's copies are gone afterwards.
struct Seen {
    std::vector<uint8_t> value;
    // True if the client's array is the same object as the one in the received record; comparing
    // the bytes could not tell a copy from a shared array.
    bool valueShared = false;
    // -1 means not filled in. The changed event carries no status and is recorded as -2, so the
    // two cannot be confused.
    int status = -1;
    std::shared_ptr<ParcelUuid> serviceUuid;
    int32_t serviceInstance = 0;
    size_t serviceCharacteristics = 0;
    std::shared_ptr<ParcelUuid> characteristicUuid;
    // Id of the characteristic reached through a descriptor's back link, kept apart from
    // characteristicUuid, which the characteristic events fill.
    std::shared_ptr<ParcelUuid> ownerUuid;
    std::shared_ptr<ParcelUuid> descriptorUuid;
};

// Plays the GATT client and turns events into records that the tests compare later. Characteristic
// events go through one helper and descriptor events through another, so reads, writes and changes
// are held to the same checks of links and values.
class RecordingGattClient : public managers::IAndroidBTGattCallback {
public:
    // Takes a pointer to the shared_ptr, not a copy of it, because the fixture creates the client
    // before its constructor body fills in received. The pointer is followed when an event
    // arrives, so the fixture's member must still exist then.
    explicit RecordingGattClient(const std::shared_ptr<ParcelByteArray>* received)
        : mReceived(received) {}

    void onConnectionStateChange(int status, int newState) override {
        states.emplace_back(status, newState);
    }
    void onServicesDiscovered(int status) override { discovered.push_back(status); }
    void onCharacteristicRead(const BluetoothGattCharacteristic& c, int status) override {
        seeCharacteristic(c, status);
    }
    void onCharacteristicWrite(const BluetoothGattCharacteristic& c, int status) override {
        seeCharacteristic(c, status);
    }
    void onCharacteristicChanged(const BluetoothGattCharacteristic& c) override {
        seeCharacteristic(c, -2);
    }
    void onDescriptorRead(const BluetoothGattDescriptor& d, int status) override {
        seeDescriptor(d, status);
    }
    void onDescriptorWrite(const BluetoothGattDescriptor& d, int status) override {
        seeDescriptor(d, status);
    }

    std::vector<std::pair<int, int>> states;
    std::vector<int> discovered;
    std::vector<Seen> seen;

private:
    // Copies out what the tests need while the adapter's objects still exist, which is why the
    // link to the service is followed here and not later. A failed ASSERT leaves just this helper
    // and adds no record, so the test's check of the record count fails as well.
    void seeCharacteristic(const BluetoothGattCharacteristic& c, int status) {
        Seen s;
        ASSERT_NE(c.value, nullptr);
        s.value = c.value->getBytes();
        s.valueShared = c.value == *mReceived;
        s.status = status;
        ASSERT_NE(c.service, nullptr);
        s.serviceUuid = c.service->uuid;
        s.serviceInstance = c.service->instanceId;
        s.serviceCharacteristics = c.service->characteristics.size();
        s.characteristicUuid = c.uuid;
        seen.push_back(s);
    }
    // Walks two links, from descriptor to characteristic to service, and checks each for null
    // before following it. An adapter that copied the records without linking them then gives a
    // test failure instead of a crash.
    void seeDescriptor(const BluetoothGattDescriptor& d, int status) {
        Seen s;
        ASSERT_NE(d.value, nullptr);
        s.value = d.value->getBytes();
        s.valueShared = d.value == *mReceived;
        s.status = status;
        ASSERT_NE(d.characteristic, nullptr);
        s.ownerUuid = d.characteristic->uuid;
        ASSERT_NE(d.characteristic->service, nullptr);
        s.serviceUuid = d.characteristic->service->uuid;
        s.serviceInstance = d.characteristic->service->instanceId;
        s.descriptorUuid = d.uuid;
        seen.push_back(s);
    }

    const std::shared_ptr<ParcelByteArray>* mReceived;
};

// Builds one service holding one characteristic, and one descriptor. The instance ids 20, 21 and
// 22 differ, so a service id taken from the wrong record would show.
class GattAdapterTest : public ::testing::Test {
protected:
    GattAdapterTest()
        : service(uuid(0x180D), 20, 0),
          characteristic(uuid(0x2A37), 21, 0x10, 0),
          descriptor(uuid(0x2902), 22, 0x11),
          value(std::vector<uint8_t>{0x00, 0x48, 0x7F}) {
        // The received characteristic already holds a value of its own; the client must get
        // the received bytes in a new array, and the received record must stay as it was.
        characteristic.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0xEE});
        // Characteristic and descriptor share one old array, so the single pointer in received
        // serves the sharing check for both kinds of event.
        descriptor.value = characteristic.value;
        // Pushed after its value is set, because the vector stores a copy of the characteristic as
        // it is at this moment.
        service.characteristics.push_back(characteristic);
        received = characteristic.value;
    }

    BluetoothGattService service;
    BluetoothGattCharacteristic characteristic;
    BluetoothGattDescriptor descriptor;
    ParcelByteArray value;
    std::shared_ptr<ParcelByteArray> received;
    std::shared_ptr<RecordingGattClient> client = std::make_shared<RecordingGattClient>(&received);
    android::sp<internal::AndroidBTGattCallbackImpl> adapter =
            new internal::AndroidBTGattCallbackImpl(client);
};

// Sends the same records through the three characteristic events. Each time the client must get
// the received bytes 00 48 7F in a separate array, and a characteristic linked to a service that
// lists one characteristic. The leading zero byte would expose any handling of the bytes as a C
// string.
TEST_F(GattAdapterTest, CharacteristicEventsGetLinkedCopiesWithTheReceivedBytes) {
    EXPECT_TRUE(adapter->onCharacteristicRead(service, characteristic, value, 0).isOk());
    EXPECT_TRUE(adapter->onCharacteristicWrite(service, characteristic, value, 3).isOk());
    EXPECT_TRUE(adapter->onCharacteristicChanged(service, characteristic, value).isOk());

    ASSERT_EQ(client->seen.size(), 3u);
    // In call order: the read passes 0, the write passes 3, and -2 is what the recording client
    // stores for a change.
    const int statuses[] = {0, 3, -2};
    for (size_t i = 0; i < 3; ++i) {
        const Seen& s = client->seen[i];
        EXPECT_EQ(s.value, (std::vector<uint8_t>{0x00, 0x48, 0x7F}));
        EXPECT_FALSE(s.valueShared);
        EXPECT_EQ(s.status, statuses[i]);
        // Compares the ids themselves, not the pointers, so the test does not care whether a copy
        // shares its id object with the original.
        EXPECT_EQ(*s.serviceUuid, *service.uuid);
        EXPECT_EQ(s.serviceInstance, 20);
        EXPECT_EQ(s.serviceCharacteristics, 1u);
        EXPECT_EQ(*s.characteristicUuid, *characteristic.uuid);
    }
    // The old byte and the missing service link show that the adapter linked and filled its copies
    // and left the caller's records as they were.
    EXPECT_EQ(characteristic.value->getBytes(), std::vector<uint8_t>{0xEE});
    EXPECT_EQ(characteristic.service, nullptr);
}

// Descriptors sit one level deeper: the client must be able to go from the descriptor to its
// characteristic and on to the service. The fixture's descriptor has no characteristic set, so the
// adapter has to make those links itself.
TEST_F(GattAdapterTest, DescriptorEventsLeadToCopiedCharacteristicAndService) {
    EXPECT_TRUE(adapter->onDescriptorRead(service, characteristic, descriptor, value, 0).isOk());
    EXPECT_TRUE(adapter->onDescriptorWrite(service, characteristic, descriptor, value, 5).isOk());

    ASSERT_EQ(client->seen.size(), 2u);
    for (const Seen& s : client->seen) {
        EXPECT_EQ(s.value, (std::vector<uint8_t>{0x00, 0x48, 0x7F}));
        EXPECT_FALSE(s.valueShared);
        EXPECT_EQ(*s.descriptorUuid, *descriptor.uuid);
        EXPECT_EQ(*s.ownerUuid, *characteristic.uuid);
        EXPECT_EQ(*s.serviceUuid, *service.uuid);
        EXPECT_EQ(s.serviceInstance, 20);
    }
    // The write's 5 differs from the read's 0 and from the default -1, so a lost or fixed status
    // would show.
    EXPECT_EQ(client->seen[1].status, 5);
    EXPECT_EQ(descriptor.value->getBytes(), std::vector<uint8_t>{0xEE});
    EXPECT_EQ(descriptor.characteristic, nullptr);
}

// The pair 133 and 0 has different members, so swapped arguments would fail the comparison.
TEST_F(GattAdapterTest, StateEventsPassTheirIntegersInOrder) {
    EXPECT_TRUE(adapter->onConnectionStateChange(133, 0).isOk());
    EXPECT_TRUE(adapter->onServicesDiscovered(129).isOk());
    ASSERT_EQ(client->states.size(), 1u);
    EXPECT_EQ(client->states[0], std::make_pair(133, 0));
    EXPECT_EQ(client->discovered, std::vector<int>{129});
}

// Picks one event from each group: state, characteristic and descriptor. The three calls must
// leave three warnings and still answer ok, so the caller across binder sees no error when there
// is no client.
TEST_F(GattAdapterTest, NullClientAnswersOkAndWarns) {
    kiro::testing::LogCapture logs;
    android::sp<internal::AndroidBTGattCallbackImpl> orphan =
            new internal::AndroidBTGattCallbackImpl(nullptr);
    EXPECT_TRUE(orphan->onConnectionStateChange(0, 2).isOk());
    EXPECT_TRUE(orphan->onCharacteristicChanged(service, characteristic, value).isOk());
    EXPECT_TRUE(orphan->onDescriptorRead(service, characteristic, descriptor, value, 0).isOk());
    EXPECT_EQ(logs.count("AndroidBTGattCallbackImpl", "invalidCallback", ANDROID_LOG_WARN), 3u);
}

// Two of the three functions are empty. Their events are still logged by name and answered ok,
// while the scan result reaches its counter once, so a missing function does not affect the one
// that is present.
TEST(ScanAdapter, EmptyFunctionsDropTheirEvents) {
    kiro::testing::LogCapture logs;
    int results = 0;
    android::sp<internal::AndroidBLEScanCallbackImpl> adapter =
            new internal::AndroidBLEScanCallbackImpl(
                    {}, {}, [&](int, const android::bluetooth::le::ScanResult&) { ++results; });
    EXPECT_TRUE(adapter->onBatchScanResults({}).isOk());
    EXPECT_TRUE(adapter->onScanFailed(2).isOk());
    EXPECT_TRUE(adapter->onScanResult(1, android::bluetooth::le::ScanResult()).isOk());
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(
            logs.contains("AndroidBLEScanCallbackImpl", "onBatchScanResults", ANDROID_LOG_DEBUG));
    EXPECT_TRUE(logs.contains("AndroidBLEScanCallbackImpl", "onScanFailed", ANDROID_LOG_DEBUG));
}

// Every single-function adapter built without a function: an ok answer and one warning.
struct EmptyCase {
    // Log tag the adapter must use, also printed on failure to tell which row failed.
    const char* tag;
    std::function<Status()> call;
};

TEST(EmptyFunctionAdapters, AnswerOkAndWarnInvalidCallback) {
    using namespace internal;
    android::sp<BasicUtilsRegStateChangeCbImpl> reg = new BasicUtilsRegStateChangeCbImpl({});
    android::sp<BasicUtilsConnStateChangeCbImpl> conn = new BasicUtilsConnStateChangeCbImpl({});
    android::sp<BasicUtilsLocaleChangeCbImpl> locale = new BasicUtilsLocaleChangeCbImpl({});
    android::sp<BasicUtilsDeviceNameChangeCbImpl> name = new BasicUtilsDeviceNameChangeCbImpl({});
    android::sp<BasicUtilsOOBEEventCbImpl> oobe = new BasicUtilsOOBEEventCbImpl({});
    android::sp<BasicUtilsInt1CbImpl> int1 = new BasicUtilsInt1CbImpl({});
    android::sp<NativeIPMonitorCallback> ip = new NativeIPMonitorCallback({});
    android::sp<SimProxyEventStatusCallbackImpl> event = new SimProxyEventStatusCallbackImpl({});
    android::sp<SimProxyPublishStatusCallbackImpl> publish =
            new SimProxyPublishStatusCallbackImpl({});
    android::sp<SimProxyDirectiveCallbackImpl> directive = new SimProxyDirectiveCallbackImpl({});
    // The rows capture the sp variables above by reference, so those must stay in scope until the
    // loop has run. The arguments are arbitrary, since no function is there to receive them.
    const EmptyCase cases[] = {
            {"BasicUtilsRegStateChangeCbImpl", [&] { return reg->onRegStateChange(true); }},
            {"BasicUtilsConnStateChangeCbImpl", [&] { return conn->onConnStateChange(false); }},
            {"BasicUtilsLocaleChangeCbImpl",
             [&] { return locale->onLocaleChange(android::String16("de-DE")); }},
            {"BasicUtilsDeviceNameChangeCbImpl",
             [&] { return name->onDeviceNameChange(android::String16("Hall")); }},
            {"BasicUtilsOOBEEventCbImpl", [&] { return oobe->onOOBEEvent(true); }},
            {"BasicUtilsInt1CbImpl", [&] { return int1->onCallback(1); }},
            {"NativeIPMonitorCallback",
             [&] {
                 return ip->onIPChanged(1, android::String16("10.0.0.2"),
                                        android::String16("CONNECTED"));
             }},
            {"SimProxyEventStatusCallbackImpl",
             [&] {
                 return event->onResult(interfaces::SimProxyEventResult(
                         interfaces::SimProxyEventResult::SimProxyEventResultCode(4), true));
             }},
            {"SimProxyPublishStatusCallbackImpl",
             [&] {
                 return publish->onResult(interfaces::SimProxyPublishResult(
                         interfaces::SimProxyPublishResult::SimProxyPublishResultCode(2), false));
             }},
            {"SimProxyDirectiveCallbackImpl",
             [&] { return directive->onDirective(interfaces::SimProxyDirective()); }},
    };
    for (const EmptyCase& c : cases) {
        // A new capture for each row starts the count at zero. Two calls must give two warnings,
        // which shows that the warning is repeated for each dropped event and not given just once.
        kiro::testing::LogCapture logs;
        EXPECT_TRUE(c.call().isOk()) << c.tag;
        EXPECT_TRUE(c.call().isOk()) << c.tag;
        EXPECT_EQ(logs.count(c.tag, "invalidCallback", ANDROID_LOG_WARN), 2u)
                << c.tag << logs.dump();
    }
}

// The event result carries 7 and true, the publish result -2 and false, so the flag is seen as
// both 1 and 0 and a negative code keeps its sign. Both functions append to one list, which also
// checks the order of delivery.
TEST(ResultAdapters, LogCodeAndRetryableThenForward) {
    kiro::testing::LogCapture logs;
    std::vector<int> codes;
    android::sp<internal::SimProxyEventStatusCallbackImpl> event =
            new internal::SimProxyEventStatusCallbackImpl(
                    [&](const interfaces::SimProxyEventResult& r) {
                        codes.push_back(r.getCode());
                    });
    android::sp<internal::SimProxyPublishStatusCallbackImpl> publish =
            new internal::SimProxyPublishStatusCallbackImpl(
                    [&](const interfaces::SimProxyPublishResult& r) {
                        codes.push_back(r.getCode());
                    });
    event->onResult(interfaces::SimProxyEventResult(
            interfaces::SimProxyEventResult::SimProxyEventResultCode(7), true));
    publish->onResult(interfaces::SimProxyPublishResult(
            interfaces::SimProxyPublishResult::SimProxyPublishResultCode(-2), false));
    EXPECT_EQ(codes, (std::vector<int>{7, -2}));
    // The newline belongs to the expected text, because the adapter's format string ends with it.
    EXPECT_TRUE(logs.contains("SimProxyEventStatusCallbackImpl",
                              "receivedEventWithCode=7, isRetryable=1\n", ANDROID_LOG_DEBUG));
    EXPECT_TRUE(logs.contains("SimProxyPublishStatusCallbackImpl",
                              "receivedPublishResultWithCode=-2, isRetryable=0\n",
                              ANDROID_LOG_DEBUG));
}

TEST(TextAdapters, DeliverUtf8CutAtTheFirstNul) {
    std::vector<std::string> texts;
    android::sp<internal::BasicUtilsLocaleChangeCbImpl> locale =
            new internal::BasicUtilsLocaleChangeCbImpl([&](std::string t) { texts.push_back(t); });
    // The explicit length 4 keeps the NUL and the X inside the String16. Built without a length,
    // the text would already end at the NUL and the adapter's own cut would not be tested.
    const char16_t withNul[] = {u'd', u'e', 0, u'X'};
    locale->onLocaleChange(android::String16(withNul, 4));
    locale->onLocaleChange(android::String16(u"K\u00fcche \u2615"));
    // Asserted, because the indexing below would be undefined on a shorter vector.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "de");
    // The u-umlaut becomes two bytes and the last symbol three. The literal is split because a hex
    // escape takes in all the hex digits that follow it: in one piece, the escape for bc would
    // swallow the c of "che".
    EXPECT_EQ(texts[1],
              "K\xc3\xbc"
              "che \xe2\x98\x95");
}

} // namespace
