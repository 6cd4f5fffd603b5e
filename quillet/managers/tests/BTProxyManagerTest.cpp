// The Bluetooth proxy manager against the simulated service in another process.
#include "QuilletTestSupport.h"

#include <android/bluetooth/BluetoothUuid.h>
#include <com/talvane/quillet/managers/AndroidBTProxyManager.h>

#include <map>

namespace quillet_test {
namespace {

using namespace com::talvane::quillet;
using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::bluetooth::le::ScanFilter;
using android::bluetooth::le::ScanResult;
using android::bluetooth::le::ScanSettings;
using android::os::ParcelUuid;
using interfaces::ParcelByteArray;
using managers::AndroidBTProxyManager;

// Drives the process-wide Bluetooth manager through scans, GATT connections and attribute
// operations, and checks the answers from three sides: what the call returned, what the simulated
// service wrote in its journal, and what the client logged. Callbacks land in Inbox queues, so a
// test first waits for a running total of events and then indexes into them. Connection tests
// follow a fixed order of connect, discover, list services and then use attributes, since the
// service refuses attribute work before discovery. The sim commands change the service's behaviour
// midway to produce refusals, wrong counts and injected failures. A second fixture runs one table
// of operations through the failure and no-service paths.
constexpr const char* kTag = "AndroidBTProxyManager";
constexpr const char* kHeartRate = "C0:FF:EE:00:00:01";
constexpr const char* kBeacon = "C0:FF:EE:00:00:02";

// Splits the value low byte first, the order parseUuidFrom is given here, so 0x180D becomes {0x0D,
// 0x18}. Swapping the bytes would name a different UUID and make the lookups below miss.
ParcelUuid uuid16(uint16_t value) {
    return android::bluetooth::BluetoothUuid::parseUuidFrom(
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

AndroidBTProxyManager& bt() {
    return AndroidBTProxyManager::getManager();
}

// The arguments come back in the journal as scanMode=2, callbackType=1, resultType=0,
// reportDelay=0, matchMode=1 and matches=3. The fourth, a report delay of zero, is what has
// results delivered one by one instead of in a batch.
ScanSettings immediateSettings() {
    return ScanSettings(2, 1, 0, 0, 1, 3);
}

// One GATT event as the client saw it, flattened while the records were alive.
struct GattEvent {
    std::string kind;
    int status = 0;
    int newState = 0;
    std::string uuid;        // the characteristic's or descriptor's UUID
    std::string ownerUuid;   // the descriptor's characteristic
    std::string serviceUuid; // reached through the back-references
    std::vector<uint8_t> value;
};

// A missing UUID turns into the word "null", so a lost record shows up as a failed string
// comparison in the test instead of a crash inside a callback.
std::string text(const std::shared_ptr<ParcelUuid>& uuid) {
    return uuid != nullptr ? uuid->toString() : "null";
}

// Turns each callback into a GattEvent and queues it, so the assertions run in the test body and
// not in the callback. The queue is never emptied here, so positions count from the first event of
// the test: after connect and discovery, the answer to the next request is items()[2].
class RecordingGattClient : public managers::IAndroidBTGattCallback {
public:
    void onConnectionStateChange(int status, int newState) override {
        events.push(GattEvent{"state", status, newState, "", "", "", {}});
    }
    void onServicesDiscovered(int status) override {
        events.push(GattEvent{"discovered", status, 0, "", "", "", {}});
    }
    void onCharacteristicRead(const BluetoothGattCharacteristic& c, int status) override {
        events.push(characteristicEvent("read", c, status));
    }
    void onCharacteristicWrite(const BluetoothGattCharacteristic& c, int status) override {
        events.push(characteristicEvent("write", c, status));
    }
    // This callback carries no status, so the event stores 0.
    void onCharacteristicChanged(const BluetoothGattCharacteristic& c) override {
        events.push(characteristicEvent("changed", c, 0));
    }
    void onDescriptorRead(const BluetoothGattDescriptor& d, int status) override {
        events.push(descriptorEvent("descriptorRead", d, status));
    }
    void onDescriptorWrite(const BluetoothGattDescriptor& d, int status) override {
        events.push(descriptorEvent("descriptorWrite", d, status));
    }

    // Filled by the callbacks and read directly by the tests, which wait for a total number of
    // events and not for a number of new ones.
    Inbox<GattEvent> events;

private:
    // Copies what it needs, because the event outlives the reference passed to the callback.
    // ownerUuid stays empty, as it has meaning for descriptors only.
    static GattEvent characteristicEvent(const char* kind, const BluetoothGattCharacteristic& c,
                                         int status) {
        GattEvent e{kind, status, 0, text(c.uuid), "", "", {}};
        e.serviceUuid = c.service != nullptr ? text(c.service->uuid) : "null";
        // The marker bytes DE AD stand for a null value, which keeps a value that never arrived
        // apart from one that arrived empty.
        e.value = c.value != nullptr ? c.value->getBytes() : std::vector<uint8_t>{0xDE, 0xAD};
        return e;
    }
    static GattEvent descriptorEvent(const char* kind, const BluetoothGattDescriptor& d,
                                     int status) {
        // Both owner fields start as "null" and are overwritten only as far as the back-references
        // reach, so an event shows at which step the chain from descriptor to characteristic to
        // service broke.
        GattEvent e{kind, status, 0, text(d.uuid), "null", "null", {}};
        if (d.characteristic != nullptr) {
            e.ownerUuid = text(d.characteristic->uuid);
            if (d.characteristic->service != nullptr) {
                e.serviceUuid = text(d.characteristic->service->uuid);
            }
        }
        e.value = d.value != nullptr ? d.value->getBytes() : std::vector<uint8_t>{0xDE, 0xAD};
        return e;
    }
};

class BTProxyManagerTest : public QuilletTest {
protected:
    // Starts the services for each test of this fixture. BTOperationsTest leaves that to its
    // tests, because one of them needs the services absent.
    void SetUp() override {
        QuilletTest::SetUp();
        startServices();
    }

    // Connects to the heart-rate device and waits for its connected event.
    int connect() {
        // EXPECT is used in this helper because the ASSERT macros return without a value and
        // cannot be used in a function that returns int. A failed connection is therefore recorded
        // and the test carries on with whatever id was left here.
        int connId = 0;
        EXPECT_TRUE(bt().connectGatt(std::make_shared<BluetoothDevice>(kHeartRate), false, gatt, 2,
                                     connId));
        // Waits for a total of one event, so it only proves a new connection when the inbox was
        // empty before. A second call in the same test would be satisfied by the first
        // connection's event.
        EXPECT_TRUE(gatt->events.waitFor(1));
        return connId;
    }

    // connect, then service discovery, without which the service knows no attributes.
    int connectAndDiscover() {
        int connId = connect();
        EXPECT_TRUE(bt().discoverServices(connId));
        // The total of two counts the connected event that connect() has already waited for.
        EXPECT_TRUE(gatt->events.waitFor(2));
        return connId;
    }

    // Returns a pointer into the caller's vector, or null when no service has the UUID. The
    // pointer is good only until that vector is refilled or resized. Each service in the list must
    // have a UUID, as it is dereferenced unchecked.
    const BluetoothGattService* find(const std::vector<BluetoothGattService>& services,
                                     uint16_t uuid) {
        for (const BluetoothGattService& service : services) {
            if (*service.uuid == uuid16(uuid)) {
                return &service;
            }
        }
        return nullptr;
    }

    // The service must not be null, so callers assert the result of the other find first. The
    // pointer returned lies inside that service and lives no longer than it does.
    const BluetoothGattCharacteristic* find(const BluetoothGattService* service, uint16_t uuid) {
        for (const BluetoothGattCharacteristic& characteristic : service->characteristics) {
            if (*characteristic.uuid == uuid16(uuid)) {
                return &characteristic;
            }
        }
        return nullptr;
    }

    // GoogleTest builds a new fixture for each test, so each one starts with an empty event queue
    // and its positions can be written as constants.
    std::shared_ptr<RecordingGattClient> gatt = std::make_shared<RecordingGattClient>();
};

// A null filter list means no filtering and is sent as a count of zero. The test then checks that
// the raw advertising bytes were parsed into fields on the client's side of the call.
TEST_F(BTProxyManagerTest, ScanWithoutFiltersReportsBothDevicesWithParsedAdvertising) {
    Inbox<std::pair<int, ScanResult>> results;
    ASSERT_TRUE(bt().startBLEScan(
            nullptr, immediateSettings(), {}, {},
            [&](int type, const ScanResult& r) {
                results.push({type, r});
            },
            7));
    EXPECT_TRUE(
            journalHas("bt.startBLEScan filters=0 scanMode=2 callbackType=1 resultType=0 "
                       "reportDelay=0 matchMode=1 matches=3 scanId=7"));
    ASSERT_TRUE(results.waitFor(2));

    // Results are looked up by address, so the test does not depend on which device is reported
    // first.
    std::map<std::string, std::pair<int, ScanResult>> byAddress;
    for (const auto& result : results.items()) {
        ASSERT_NE(result.second.device, nullptr);
        byAddress[result.second.device->address] = result;
    }
    ASSERT_EQ(byAddress.count(kHeartRate), 1u);
    const auto& heartRate = byAddress[kHeartRate];
    EXPECT_EQ(heartRate.first, 1);
    EXPECT_EQ(heartRate.second.rssi, -58);
    EXPECT_GT(heartRate.second.timestampNanos, 0);
    ASSERT_NE(heartRate.second.scanRecord, nullptr);
    const auto& record = *heartRate.second.scanRecord;
    EXPECT_EQ(record.advertiseFlags, 6);
    EXPECT_EQ(record.deviceName, "Quillet HR");
    EXPECT_EQ(record.txPowerLevel, 4);
    EXPECT_EQ(record.serviceUuids, (std::vector<ParcelUuid>{uuid16(0x180D), uuid16(0x180F)}));
    EXPECT_EQ(record.manufacturerData.at(0x0059), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(record.serviceData.at(uuid16(0x180F)), std::vector<uint8_t>{0x5A});
    // The controller's zero padding after the scan response is dropped.
    EXPECT_EQ(record.bytes.size(), 37u);

    ASSERT_EQ(byAddress.count(kBeacon), 1u);
    EXPECT_EQ(byAddress[kBeacon].second.scanRecord->deviceName, "QTag");
    EXPECT_EQ(byAddress[kBeacon].second.scanRecord->advertiseFlags, 4);

    EXPECT_TRUE(bt().stopBLEScan(7));
    // The first stop released the id, so the second finds nothing to stop and returns false. That
    // is an ordinary answer from the service, not a failed call, and so it must leave no line in
    // the log.
    EXPECT_FALSE(bt().stopBLEScan(7));
    EXPECT_EQ(logs.countContaining(kTag, "stopBLEScan"), 0u) << "a not-ok answer is not logged";
}

// Each of the three filters fills different fields, so the journal shows a field that was dropped
// or swapped on the way. A device is reported when it satisfies at least one filter in the list.
TEST_F(BTProxyManagerTest, FiltersTravelFieldByFieldAndSelectTheDevices) {
    ScanFilter byName;
    byName.setDeviceName("Quillet HR");
    ScanFilter byManufacturer;
    byManufacturer.setManufacturerId(0x004C);
    byManufacturer.setManufacturerData(
            std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x02, 0x15}));
    // The mask selects the bits that are compared: FF checks the first byte against 02, while 00
    // lets the second byte be anything.
    byManufacturer.setManufacturerDataMask(
            std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0xFF, 0x00}));
    ScanFilter byService;
    byService.setServiceUuid(std::make_shared<ParcelUuid>(uuid16(0x180F)));
    byService.setServiceDataUuid(std::make_shared<ParcelUuid>(uuid16(0x180F)));
    byService.setServiceData(std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x5A}));
    std::vector<ScanFilter> filters = {byName, byManufacturer, byService};

    Inbox<std::string> seen;
    ASSERT_TRUE(bt().startBLEScan(
            &filters, immediateSettings(), {}, {},
            [&](int, const ScanResult& r) { seen.push(r.device->address); }, 3));
    // A dash marks a field that was not set, while an unset manufacturer id is written as 0. The
    // id 0x004C given above appears in decimal, as 76.
    EXPECT_TRUE(
            journalHas("bt.filter name=Quillet HR address=- serviceUuid=- serviceUuidMask=- "
                       "serviceDataUuid=- serviceData=- serviceDataMask=- manufacturerId=0 "
                       "manufacturerData=- manufacturerDataMask=-"));
    EXPECT_TRUE(
            journalHas("bt.filter name=- address=- serviceUuid=- serviceUuidMask=- "
                       "serviceDataUuid=- serviceData=- serviceDataMask=- manufacturerId=76 "
                       "manufacturerData=0215 manufacturerDataMask=FF00"));
    EXPECT_TRUE(
            journalHas("bt.filter name=- address=- serviceUuid=180F serviceUuidMask=- "
                       "serviceDataUuid=180F serviceData=5A serviceDataMask=- manufacturerId=0 "
                       "manufacturerData=- manufacturerDataMask=-"));
    ASSERT_TRUE(seen.waitFor(2));
    // waitFor returns as soon as two results are in, so the queue is drained before the exact
    // comparison to let a surplus result show up. The heart-rate device matches both the name
    // filter and the service filter and must still be reported once.
    sim({"drain"});
    std::vector<std::string> addresses = seen.items();
    // Sorting removes the order of arrival from the comparison. The heart-rate address ends in 01
    // and the beacon's in 02, which gives the expected order.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{kHeartRate, kBeacon}));

    ScanFilter nobody;
    nobody.setDeviceAddress("00:00:00:00:00:00");
    std::vector<ScanFilter> none = {nobody};
    Inbox<std::string> unseen;
    ASSERT_TRUE(bt().startBLEScan(
            &none, immediateSettings(), {}, {},
            [&](int, const ScanResult& r) { unseen.push(r.device->address); }, 4));
    // There is no event to wait for when nothing should arrive, so draining comes first. Without
    // it, the count could be zero merely because it was read too early.
    sim({"drain"});
    EXPECT_EQ(unseen.size(), 0u);
}

// startBLEScan takes three callbacks: batch results, scan failure and single results. Each half of
// this test passes only the one it expects to be called.
TEST_F(BTProxyManagerTest, BatchResultsAndScanFailureReachTheirCallbacks) {
    Inbox<std::vector<ScanResult>> batches;
    // The report delay of 5000, in fourth place, asks for collected results. Both devices must
    // therefore arrive in one call, as one vector of two.
    ASSERT_TRUE(bt().startBLEScan(
            nullptr, ScanSettings(0, 1, 0, 5000, 1, 1),
            [&](const std::vector<ScanResult>& r) { batches.push(r); }, {}, {}, 1));
    ASSERT_TRUE(batches.waitFor(1));
    ASSERT_EQ(batches.items()[0].size(), 2u);
    EXPECT_EQ(batches.items()[0][0].scanRecord->deviceName, "Quillet HR");

    sim({"bt", "set", "scanError", "2"});
    Inbox<int> failures;
    // The start itself still returns true, since the scan error comes later through the failure
    // callback. The scan uses id 2 because the batch scan above was not stopped and id 1 is still
    // taken.
    ASSERT_TRUE(bt().startBLEScan(
            nullptr, immediateSettings(), {}, [&](int error) { failures.push(error); }, {}, 2));
    ASSERT_TRUE(failures.waitFor(1));
    EXPECT_EQ(failures.items(), std::vector<int>{2});
}

// Calling an empty std::function throws, so the receiving side has to test each callback before
// using it. The two debug lines prove that both results did reach the client and were not simply
// held back.
TEST_F(BTProxyManagerTest, ScanWithOnlyEmptyCallbacksStillRunsSafely) {
    ASSERT_TRUE(bt().startBLEScan(nullptr, immediateSettings(), {}, {}, {}, 9));
    sim({"drain"});
    EXPECT_EQ(logs.count("AndroidBLEScanCallbackImpl", "onScanResult", ANDROID_LOG_DEBUG), 2u);
}

// A client killed in the middle of a scan never stops it; its scan id must not stay taken for
// the clients that come after it.
TEST_F(BTProxyManagerTest, ScanOfAClientThatDiedLeavesItsIdFree) {
#if defined(__SANITIZE_THREAD__)
    // The dying client is a fork of this process, which runs binder threads by now: a child that
    // starts threads of its own is one ThreadSanitizer cannot follow. The other builds run it.
    GTEST_SKIP() << "a client forked from a threaded process";
#endif
    // The child's exit status carries the result of its scan request, 0 for accepted. It exits
    // without stopping the scan, so only its death can free the id.
    kiro::testing::ChildProcess scanner([] {
        return AndroidBTProxyManager::getManager().startBLEScan(nullptr, immediateSettings(), {},
                                                                {}, {}, 4)
                       ? 0
                       : 1;
    });
    ASSERT_EQ(scanner.wait(), 0);
    // Confirms that the service really received the child's scan. Without this, the restart below
    // could succeed only because id 4 had never been taken.
    ASSERT_TRUE(waitUntil([&] {
        return journalHas("bt.startBLEScan filters=0 scanMode=2 callbackType=1 resultType=0 "
                          "reportDelay=0 matchMode=1 matches=3 scanId=4");
    }));

    Inbox<ScanResult> results;
    // The service learns of the client's death at some later moment, so the start is tried again
    // until it is accepted. A refused try returns false and leaves no scan behind to add results.
    ASSERT_TRUE(waitUntil([&] {
        return bt().startBLEScan(nullptr, immediateSettings(), {}, {},
                                 [&](int, const ScanResult& r) { results.push(r); }, 4);
    })) << "the dead client's scan still holds id 4";
    EXPECT_TRUE(results.waitFor(2));
    // A successful stop shows that id 4 now belongs to this client's scan.
    EXPECT_TRUE(bt().stopBLEScan(4));
}

// Follows one connection to its end. Disconnecting brings the link down but keeps the connection
// id valid, so close still succeeds after it. Once closed, the id is unknown and further requests
// on it return false.
TEST_F(BTProxyManagerTest, ConnectionLifecycleReachesTheClient) {
    int connId = connect();
    EXPECT_EQ(connId, 1);
    EXPECT_TRUE(journalHas(std::string("bt.connectGatt address=") + kHeartRate +
                           " autoConnect=0 transport=2"));
    EXPECT_EQ(gatt->events.items()[0].kind, "state");
    EXPECT_EQ(gatt->events.items()[0].newState, 2);

    EXPECT_TRUE(bt().discoverServices(connId));
    ASSERT_TRUE(gatt->events.waitFor(2));
    EXPECT_EQ(gatt->events.items()[1].kind, "discovered");

    EXPECT_TRUE(bt().disconnect(connId));
    ASSERT_TRUE(gatt->events.waitFor(3));
    EXPECT_EQ(gatt->events.items()[2].kind, "state");
    EXPECT_EQ(gatt->events.items()[2].newState, 0);

    EXPECT_TRUE(bt().close(connId));
    EXPECT_FALSE(bt().discoverServices(connId));
    EXPECT_FALSE(bt().close(connId));
}

// Covers two ways to be turned down: an address the service will not connect to, and a service
// that has been told to hand out -1 as the id. Both must return false, write -1 to the caller's id
// and log the same warning.
TEST_F(BTProxyManagerTest, ConnectionRefusedByTheServiceIsAFailure) {
    int connId = 0;
    EXPECT_FALSE(
            bt().connectGatt(std::make_shared<BluetoothDevice>(kBeacon), true, gatt, 2, connId));
    EXPECT_EQ(connId, -1);
    EXPECT_TRUE(logs.contains(kTag, "connectGatt:unableToConnect\n", ANDROID_LOG_WARN));

    sim({"bt", "set", "connId", "-1"});
    // Put back to 0 so that the -1 checked below must come from the second call and is not left
    // over from the first.
    connId = 0;
    // The other connection settings than the lifecycle's, so that each is seen to travel.
    EXPECT_FALSE(
            bt().connectGatt(std::make_shared<BluetoothDevice>(kHeartRate), true, gatt, 1, connId));
    EXPECT_TRUE(journalHas(std::string("bt.connectGatt address=") + kHeartRate +
                           " autoConnect=1 transport=1"));
    EXPECT_EQ(connId, -1);
    EXPECT_EQ(logs.count(kTag, "connectGatt:unableToConnect\n", ANDROID_LOG_WARN), 2u);
    // A refusal is an answer from a working service, so the manager must not treat the connection
    // to it as dead.
    EXPECT_EQ(logs.countContaining(kTag, "connectionToProxySvcDied"), 0u);
}

// The checks come in two groups: records without a back-reference to their owner, then records
// with complete references but no value. In both, the manager must return false on its own.
TEST_F(BTProxyManagerTest, IncompleteArgumentsAreRefusedBeforeTheService) {
    int connId = 42;
    EXPECT_FALSE(bt().connectGatt(nullptr, false, gatt, 2, connId));
    EXPECT_FALSE(bt().connectGatt(std::make_shared<BluetoothDevice>(kHeartRate), false, nullptr, 2,
                                  connId));
    // Arguments refused locally leave the caller's id alone at 42, unlike a refusal by the
    // service, which overwrites it with -1.
    EXPECT_EQ(connId, 42);

    BluetoothGattCharacteristic loose(std::make_shared<ParcelUuid>(uuid16(0x2A19)), 11, 0x12, 1);
    // The value is set so that the missing service is the only thing wrong with this record. The
    // descriptor below shares it for the same reason.
    loose.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{1});
    BluetoothGattDescriptor orphan(std::make_shared<ParcelUuid>(uuid16(0x2902)), 12, 0x11);
    orphan.value = loose.value;
    EXPECT_FALSE(bt().readCharacteristic(1, loose));
    EXPECT_FALSE(bt().writeCharacteristic(1, loose));
    EXPECT_FALSE(bt().setCharacteristicNotification(1, loose, true));
    EXPECT_FALSE(bt().readDescriptor(1, orphan));
    EXPECT_FALSE(bt().writeDescriptor(1, orphan));

    BluetoothGattService service(std::make_shared<ParcelUuid>(uuid16(0x180F)), 10, 0);
    BluetoothGattCharacteristic noValue(std::make_shared<ParcelUuid>(uuid16(0x2A19)), 11, 0x12, 1);
    // The back-reference is a plain pointer and owns nothing, so the service has to outlive the
    // characteristic. With the owner in place, the missing value is the only reason left to
    // refuse.
    noValue.service = &service;
    BluetoothGattDescriptor descriptorNoValue(std::make_shared<ParcelUuid>(uuid16(0x2902)), 12,
                                              0x11);
    descriptorNoValue.characteristic = &noValue;
    EXPECT_FALSE(bt().writeCharacteristic(1, noValue));
    EXPECT_FALSE(bt().writeDescriptor(1, descriptorNoValue));
    EXPECT_TRUE(logs.contains(kTag, "writeCharacteristic:missingValue", ANDROID_LOG_ERROR));
    EXPECT_TRUE(logs.contains(kTag, "writeDescriptor:missingValue", ANDROID_LOG_ERROR));

    // The journal also records when the service is acquired, as accessor.bt, so an empty journal
    // means that not even this step was taken.
    EXPECT_TRUE(control->journal().empty());
}

// The number of slots sent does not depend on the size of the caller's list.
TEST_F(BTProxyManagerTest, GetServicesSendsTwentySlotsAndKeepsTheFilledOnes) {
    int connId = connectAndDiscover();
    // Starts with two blank entries to show that the result replaces the list. Appending would
    // give five entries instead of three.
    std::vector<BluetoothGattService> services(2);
    ASSERT_TRUE(bt().getServices(connId, services));
    EXPECT_TRUE(journalHas("bt.getServices connId=1 slots=20"));
    EXPECT_TRUE(logs.contains(kTag, "getServices:numServices=3", ANDROID_LOG_DEBUG));
    ASSERT_EQ(services.size(), 3u);
    // The loops must bind by reference. A copied service would have another address, and the
    // comparison of the back-references would fail.
    for (const BluetoothGattService& service : services) {
        EXPECT_EQ(service.device.address, kHeartRate);
        // Back-references lead into the returned list, so its records can be used directly.
        for (const BluetoothGattCharacteristic& characteristic : service.characteristics) {
            EXPECT_EQ(characteristic.service, &service);
            for (const BluetoothGattDescriptor& descriptor : characteristic.descriptors) {
                EXPECT_EQ(descriptor.characteristic, &characteristic);
            }
        }
    }
    const BluetoothGattService* heartRate = find(services, 0x180D);
    ASSERT_NE(heartRate, nullptr);
    EXPECT_EQ(heartRate->instanceId, 20);
    EXPECT_EQ(heartRate->characteristics.size(), 3u);
    ASSERT_EQ(heartRate->includedServices.size(), 1u);
    EXPECT_EQ(*heartRate->includedServices[0].uuid, uuid16(0x180F));
}

// One service setting and its effect: the sim command to run, the list size that must result, and
// whether a warning about the claimed count is due.
struct TrimCase {
    std::vector<std::string> script;
    size_t expected;
    bool warns;
};

// The service's count cannot simply be used as the new size. A count above the 20 slots is cut to
// 20, a negative one gives an empty list, and both are logged, while the call still returns true.
TEST_F(BTProxyManagerTest, GetServicesCountIsTrustedOnlyWithinTheList) {
    const TrimCase cases[] = {
            {{"bt", "set", "extraServices", "25"}, 20, false}, // the service fills 20 of 28
            {{"bt", "set", "numServices", "25"}, 20, true},    // claims more than it sent
            {{"bt", "set", "numServices", "-1"}, 0, true},     // a negative count
            {{"bt", "set", "numServices", "1"}, 1, false},
    };
    int connId = connectAndDiscover();
    // The order of the cases matters. The 25 extra services set by the first stay in force, so
    // when the second claims 25, the 20 slots it is cut to are all filled and pass the address
    // check.
    for (const TrimCase& c : cases) {
        sim(c.script);
        // Cleared for each case, or a warning from an earlier one would be counted against a case
        // that expects none.
        logs.clear();
        std::vector<BluetoothGattService> services;
        ASSERT_TRUE(bt().getServices(connId, services)) << c.script.back();
        EXPECT_EQ(services.size(), c.expected) << c.script.back();
        for (const BluetoothGattService& service : services) {
            EXPECT_EQ(service.device.address, kHeartRate);
        }
        EXPECT_EQ(logs.countContaining(kTag, "getServices:numServicesBeyondList") > 0, c.warns)
                << c.script.back() << logs.dump();
        // Undoes the claimed count only, so that the next case starts from the service's own
        // counting.
        sim({"bt", "set", "numServices", "auto"});
    }
}

// On failure the caller's list must stay as it was, here with its one blank entry, so false cannot
// be mistaken for a connection without services.
TEST_F(BTProxyManagerTest, GetServicesOfAnUnknownConnectionFailsAndLeavesTheList) {
    std::vector<BluetoothGattService> services(1);
    EXPECT_FALSE(bt().getServices(99, services));
    EXPECT_EQ(services.size(), 1u);
    EXPECT_TRUE(logs.contains(kTag, "getServicesFailure", ANDROID_LOG_ERROR));
}

// Takes one connection through reading, writing and notification. Events one and two come from
// connecting and discovering, and each step after that waits for a total one higher. Inserting a
// step that calls back shifts the later positions.
TEST_F(BTProxyManagerTest, CharacteristicAndDescriptorOperationsRoundTrip) {
    int connId = connectAndDiscover();
    std::vector<BluetoothGattService> services;
    ASSERT_TRUE(bt().getServices(connId, services));
    const BluetoothGattService* battery = find(services, 0x180F);
    const BluetoothGattService* heartRate = find(services, 0x180D);
    ASSERT_TRUE(battery != nullptr && heartRate != nullptr);
    const BluetoothGattCharacteristic* level = find(battery, 0x2A19);
    const BluetoothGattCharacteristic* measurement = find(heartRate, 0x2A37);
    const BluetoothGattCharacteristic* controlPoint = find(heartRate, 0x2A39);
    ASSERT_TRUE(level != nullptr && measurement != nullptr && controlPoint != nullptr);
    const std::string batteryText = uuid16(0x180F).toString();
    const std::string heartRateText = uuid16(0x180D).toString();

    ASSERT_TRUE(bt().readCharacteristic(connId, *level));
    ASSERT_TRUE(gatt->events.waitFor(3));
    GattEvent read = gatt->events.items()[2];
    EXPECT_EQ(read.kind, "read");
    EXPECT_EQ(read.uuid, uuid16(0x2A19).toString());
    EXPECT_EQ(read.serviceUuid, batteryText);
    EXPECT_EQ(read.value, std::vector<uint8_t>{0x5A});
    EXPECT_TRUE(journalHas("bt.readCharacteristic connId=1 service=180F characteristic=2A19"));

    // The found record is const, so a copy takes the value to write. The copy keeps its pointer to
    // the service inside the list, which is where service=180D in the journal comes from, so the
    // list must stay alive and unchanged.
    BluetoothGattCharacteristic command = *controlPoint;
    command.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x01});
    ASSERT_TRUE(bt().writeCharacteristic(connId, command));
    ASSERT_TRUE(gatt->events.waitFor(4));
    EXPECT_EQ(gatt->events.items()[3].kind, "write");
    EXPECT_EQ(gatt->events.items()[3].value, std::vector<uint8_t>{0x01});
    EXPECT_TRUE(journalHas(
            "bt.writeCharacteristic connId=1 service=180D characteristic=2A39 value=01"));

    ASSERT_TRUE(bt().readDescriptor(connId, level->descriptors.at(0)));
    ASSERT_TRUE(gatt->events.waitFor(5));
    GattEvent descriptorRead = gatt->events.items()[4];
    EXPECT_EQ(descriptorRead.kind, "descriptorRead");
    EXPECT_EQ(descriptorRead.uuid, uuid16(0x2902).toString());
    EXPECT_EQ(descriptorRead.ownerUuid, uuid16(0x2A19).toString());
    EXPECT_EQ(descriptorRead.serviceUuid, batteryText);
    EXPECT_EQ(descriptorRead.value, (std::vector<uint8_t>{0x00, 0x00}));

    // Copied for the same reason as the command above. Its reference still leads to the
    // characteristic in the list and from there to the service, so the request can name all three.
    BluetoothGattDescriptor enable = measurement->descriptors.at(0);
    enable.value =
            std::make_shared<ParcelByteArray>(BluetoothGattDescriptor::ENABLE_NOTIFICATION_VALUE);
    ASSERT_TRUE(bt().writeDescriptor(connId, enable));
    ASSERT_TRUE(bt().setCharacteristicNotification(connId, *measurement, true));
    // Two requests were made but only one event is added, because switching notification on brings
    // no callback of its own. The sixth event is therefore the descriptor write.
    ASSERT_TRUE(gatt->events.waitFor(6));
    EXPECT_EQ(gatt->events.items()[5].kind, "descriptorWrite");
    EXPECT_EQ(gatt->events.items()[5].serviceUuid, heartRateText);
    EXPECT_TRUE(
            journalHas("bt.writeDescriptor connId=1 service=180D characteristic=2A37 "
                       "descriptor=2902 value=0100"));
    EXPECT_TRUE(journalHas(
            "bt.setCharacteristicNotification connId=1 service=180D characteristic=2A37 enable=1"));

    // The simulator answers with the number of callbacks it made, so the count is known at once.
    // The event itself still has to be waited for.
    EXPECT_EQ(sim({"bt", "notify", "2A37", "0055"}), "callbacks=1");
    ASSERT_TRUE(gatt->events.waitFor(7));
    GattEvent changed = gatt->events.items()[6];
    EXPECT_EQ(changed.kind, "changed");
    EXPECT_EQ(changed.uuid, uuid16(0x2A37).toString());
    EXPECT_EQ(changed.serviceUuid, heartRateText);
    EXPECT_EQ(changed.value, (std::vector<uint8_t>{0x00, 0x55}));

    ASSERT_TRUE(bt().setCharacteristicNotification(connId, *measurement, false));
    // The count of zero proves the silence without waiting for an event that should not come. The
    // descriptor still holds 0100 at this point, so it is the switch-off call alone that stops the
    // delivery.
    EXPECT_EQ(sim({"bt", "notify", "2A37", "0056"}), "callbacks=0");
}

// The service answers for the state of the link: nothing is known before discovery, a
// characteristic is read or written only as its properties allow, and a lost link knows
// nothing until it is discovered again. Each refusal must come back as false.
TEST_F(BTProxyManagerTest, AttributesAreRefusedOutsideADiscoveredLinkAndBeyondTheirProperties) {
    int connId = connect();
    std::vector<BluetoothGattService> services;
    // Before discovery the call succeeds with an empty list. Having nothing to list is not a
    // failure, unlike the unknown connection id tested above.
    ASSERT_TRUE(bt().getServices(connId, services));
    EXPECT_TRUE(services.empty()) << "listed before discovery";

    ASSERT_TRUE(bt().discoverServices(connId));
    ASSERT_TRUE(gatt->events.waitFor(2));
    ASSERT_TRUE(bt().getServices(connId, services));
    const BluetoothGattService* battery = find(services, 0x180F);
    const BluetoothGattService* heartRate = find(services, 0x180D);
    ASSERT_TRUE(battery != nullptr && heartRate != nullptr);
    const BluetoothGattCharacteristic* level = find(battery, 0x2A19);
    const BluetoothGattCharacteristic* measurement = find(heartRate, 0x2A37);
    BluetoothGattCharacteristic controlPoint = *find(heartRate, 0x2A39);
    ASSERT_TRUE(level != nullptr && measurement != nullptr);
    controlPoint.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x01});
    BluetoothGattCharacteristic levelWrite = *level;
    // Given a value so that the write gets past the manager's check for a missing one and is
    // refused because of the characteristic's properties.
    levelWrite.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x10});

    EXPECT_FALSE(bt().readCharacteristic(connId, *measurement)) << "notify only";
    EXPECT_FALSE(bt().readCharacteristic(connId, controlPoint)) << "write only";
    EXPECT_FALSE(bt().writeCharacteristic(connId, levelWrite)) << "read and notify only";
    EXPECT_TRUE(bt().readCharacteristic(connId, *level));
    ASSERT_TRUE(gatt->events.waitFor(3));

    EXPECT_TRUE(bt().disconnect(connId));
    ASSERT_TRUE(gatt->events.waitFor(4));
    EXPECT_FALSE(bt().disconnect(connId)) << "the link is already down";
    // The same read was accepted a moment ago, so the lost link is the only reason for it to fail
    // now.
    EXPECT_FALSE(bt().readCharacteristic(connId, *level));
    EXPECT_FALSE(bt().writeCharacteristic(connId, controlPoint));
    EXPECT_FALSE(bt().readDescriptor(connId, level->descriptors.at(0)));
    EXPECT_FALSE(bt().setCharacteristicNotification(connId, *measurement, true));
    EXPECT_FALSE(bt().discoverServices(connId));
    // Has to come after the requests above, because it empties the list that level and measurement
    // point into. Neither pointer may be used from here on.
    ASSERT_TRUE(bt().getServices(connId, services));
    EXPECT_TRUE(services.empty()) << "listed after the link was lost";
    // The four are connected, discovered, the one accepted read and disconnected.
    EXPECT_EQ(gatt->events.size(), 4u) << "a refused request called back";
    EXPECT_TRUE(bt().close(connId));
}

// Every operation through the common frame, by name: its failure and no-service messages.
struct OperationCase {
    const char* name;
    std::function<bool(AndroidBTProxyManager&)> call;
};

class BTOperationsTest : public QuilletTest {
protected:
    // Links the three records and gives them values, so that they pass the manager's own argument
    // checks and each call gets as far as needing the service.
    BTOperationsTest() {
        characteristic.service = &service;
        characteristic.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{1});
        descriptor.characteristic = &characteristic;
        descriptor.value = characteristic.value;
    }

    // Builds the table anew on each call. Some entries capture this and use the fixture's records,
    // so they must not outlive the fixture. The connectGatt entry holds its client by shared
    // pointer, which keeps it alive as long as the table.
    std::vector<OperationCase> operations() {
        auto gattClient = std::make_shared<RecordingGattClient>();
        return {
                {"startBLEScan",
                 [](AndroidBTProxyManager& m) {
                     return m.startBLEScan(nullptr, immediateSettings(), {}, {}, {}, 1);
                 }},
                {"stopBLEScan", [](AndroidBTProxyManager& m) { return m.stopBLEScan(1); }},
                {"connectGatt",
                 [gattClient](AndroidBTProxyManager& m) {
                     int connId = 0;
                     return m.connectGatt(std::make_shared<BluetoothDevice>(kHeartRate), false,
                                          gattClient, 2, connId);
                 }},
                {"discoverServices",
                 [](AndroidBTProxyManager& m) { return m.discoverServices(1); }},
                {"getServices",
                 [](AndroidBTProxyManager& m) {
                     std::vector<BluetoothGattService> services;
                     return m.getServices(1, services);
                 }},
                {"readCharacteristic",
                 [this](AndroidBTProxyManager& m) {
                     return m.readCharacteristic(1, characteristic);
                 }},
                {"writeCharacteristic",
                 [this](AndroidBTProxyManager& m) {
                     return m.writeCharacteristic(1, characteristic);
                 }},
                {"readDescriptor",
                 [this](AndroidBTProxyManager& m) { return m.readDescriptor(1, descriptor); }},
                {"writeDescriptor",
                 [this](AndroidBTProxyManager& m) { return m.writeDescriptor(1, descriptor); }},
                {"setCharacteristicNotification",
                 [this](AndroidBTProxyManager& m) {
                     return m.setCharacteristicNotification(1, characteristic, true);
                 }},
                {"disconnect", [](AndroidBTProxyManager& m) { return m.disconnect(1); }},
                {"close", [](AndroidBTProxyManager& m) { return m.close(1); }},
        };
    }

    // The references set in the constructor are the addresses of these members, so the three
    // records live and die together with the fixture.
    BluetoothGattService service{std::make_shared<ParcelUuid>(uuid16(0x180F)), 10, 0};
    BluetoothGattCharacteristic characteristic{std::make_shared<ParcelUuid>(uuid16(0x2A19)), 11,
                                               0x12, 1};
    BluetoothGattDescriptor descriptor{std::make_shared<ParcelUuid>(uuid16(0x2902)), 12, 0x11};
};

// Shows that a failed call drops the handle to the service, so that the next operation fetches a
// new one and the manager recovers by itself.
TEST_F(BTOperationsTest, FailedCallLogsResetsAndTheNextCallAcquiresAgain) {
    startServices();
    size_t acquisitions = 0;
    for (const OperationCase& op : operations()) {
        sim({"fail", std::string("bt.") + op.name, "-5"});
        // Each operation logs the same reset warning, so lines left from the one before would
        // satisfy the check for this one.
        logs.clear();
        EXPECT_FALSE(op.call(bt())) << op.name;
        ++acquisitions;
        EXPECT_TRUE(logs.contains(
                kTag, std::string(op.name) + ":failureCode=-5,message=injectedFailure\n",
                ANDROID_LOG_ERROR))
                << op.name << logs.dump();
        EXPECT_TRUE(logs.contains(kTag, "resetAndroidBTProxyService:connectionToProxySvcDied",
                                  ANDROID_LOG_WARN))
                << op.name;
        // Each failure must cost exactly one new acquisition: one after startBLEScan, two after
        // stopBLEScan, up to twelve after close. If the manager kept its handle after a failure,
        // the count would stay at one.
        EXPECT_EQ(journalCount("accessor.bt"), acquisitions) << op.name;
    }
}

// The services are deliberately not started. An operation must then return false and log its own
// name with the message, which tells a missing service apart from a call that failed.
TEST_F(BTOperationsTest, WithoutTheServiceEveryOperationFailsWithItsMessage) {
    for (const OperationCase& op : operations()) {
        logs.clear();
        EXPECT_FALSE(op.call(bt())) << op.name;
        EXPECT_TRUE(logs.contains(kTag, std::string(op.name) + ":unableToGetHandleToProxyService",
                                  ANDROID_LOG_ERROR))
                << op.name << logs.dump();
    }
}

} // namespace
} // namespace quillet_test
