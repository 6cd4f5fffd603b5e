// The Bluetooth proxy interfaces through their proxies and stubs: requests and replies as the
// peer writes and reads them, and the stubs' handling of tokens, codes and missing records.
#include <com/talvane/quillet/interfaces/BpAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/BpAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/BpBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/IBasicUtils.h>

#include <android/bluetooth/le/ScanFilter.h>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"

using android::Parcel;
using android::sp;
using android::os::ParcelUuid;
using namespace quillet_test;

namespace {

// The fixed low half is that of the Bluetooth base UUID. A high half of 0x0000180F00001000
// therefore gives 0000180f-0000-1000-8000-00805f9b34fb.
std::shared_ptr<ParcelUuid> uuid(int64_t most) {
    return std::make_shared<ParcelUuid>(most, 0x800000805F9B34FBLL);
}

// One service with one characteristic and one descriptor, the smallest set that exercises all
// three record types. The descriptor is added before push_back because that call copies the
// characteristic.
bt::BluetoothGattService batteryService() {
    bt::BluetoothGattService service(uuid(0x0000180F00001000), 30, 0);
    bt::BluetoothGattCharacteristic level(uuid(0x00002A1900001000), 31, 0x12, 0x01);
    level.descriptors.emplace_back(uuid(0x0000290200001000), 32, 0x11);
    service.characteristics.push_back(level);
    return service;
}

// Googletest builds a new fixture for each test, so the fake's call log starts empty and answers
// changed in one test do not carry over to the next.
class QuilletBTProxyTest : public ::testing::Test {
protected:
    // Must be declared before the proxy, whose initializer takes this object's binder; members are
    // initialized in declaration order.
    sp<FakeBTProxy> service = new FakeBTProxy;
    // A proxy in front of the local stub: every call goes through both marshalling halves.
    sp<qi::IAndroidBTProxy> proxy =
            new qi::BpAndroidBTProxy(android::IInterface::asBinder(service));
};

// The fake turns the arguments it receives into a line of text. Comparing that line with one built
// from the originals shows whether an argument was lost, swapped or altered on the way.
TEST_F(QuilletBTProxyTest, EveryMethodCarriesItsArgumentsAndResult) {
    const bt::BluetoothGattService battery = batteryService();
    // This and the next reference point into the battery service, which has to stay alive and
    // unchanged while the calls below use them.
    const bt::BluetoothGattCharacteristic& level = battery.characteristics[0];
    const bt::BluetoothGattDescriptor& config = level.descriptors[0];
    sp<FakeGattCallback> gattCallback = new FakeGattCallback;

    // One row per method whose only output is a bool; the lambda hides the differing argument
    // lists.
    struct Case {
        const char* name;
        std::function<Status(bool* ok)> call;
        std::string expected;
    };
    // Expected text for the two records, using their own text forms, so fields those forms leave
    // out are not compared here.
    const std::string batteryText = "[" + battery.toString() + "] [" + level.toString() + "]";
    const Case cases[] = {
            {"stopBLEScan", [&](bool* ok) { return proxy->stopBLEScan(4, ok); }, "stopBLEScan 4"},
            {"discoverServices", [&](bool* ok) { return proxy->discoverServices(12, ok); },
             "discoverServices 12"},
            {"readCharacteristic",
             [&](bool* ok) { return proxy->readCharacteristic(12, battery, level, ok); },
             "readCharacteristic 12 " + batteryText},
            {"writeCharacteristic",
             [&](bool* ok) {
                 // Two bytes, the second zero, so a value cut at a zero byte would be noticed.
                 return proxy->writeCharacteristic(12, battery, level, {0x64, 0x00}, ok);
             },
             "writeCharacteristic 12 " + batteryText + " {0x64  0x00  }"},
            {"readDescriptor",
             [&](bool* ok) { return proxy->readDescriptor(12, battery, level, config, ok); },
             "readDescriptor 12 " + batteryText + " [" + config.toString() + "]"},
            {"writeDescriptor",
             [&](bool* ok) {
                 // The constant holds {1, 0}, which the fake logs as {0x01  0x00  }.
                 return proxy->writeDescriptor(
                         12, battery, level, config,
                         bt::BluetoothGattDescriptor::ENABLE_NOTIFICATION_VALUE, ok);
             },
             "writeDescriptor 12 " + batteryText + " [" + config.toString() + "] {0x01  0x00  }"},
            {"setCharacteristicNotification",
             [&](bool* ok) {
                 return proxy->setCharacteristicNotification(12, battery, level, true, ok);
             },
             "setCharacteristicNotification 12 " + batteryText + " enable=1"},
            {"disconnect", [&](bool* ok) { return proxy->disconnect(-7, ok); }, "disconnect -7"},
            {"close", [&](bool* ok) { return proxy->close(12, ok); }, "close 12"},
    };
    // Runs the whole table once per answer, so a stub or proxy that returned a constant would fail
    // in one of the rounds.
    for (bool answer : {true, false}) {
        service->ok = answer;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Starts as the opposite of the expected answer, so an output that is not written
            // fails the check.
            bool ok = !answer;
            Status status = c.call(&ok);
            EXPECT_TRUE(status.isOk()) << status.toString8().string();
            EXPECT_EQ(ok, answer);
            EXPECT_EQ(service->calls.last(), c.expected);
        }
    }

    // Tested outside the table because its output is a connection id and it also passes a
    // callback.
    int32_t connId = 0;
    ASSERT_TRUE(proxy->connectGatt(bt::BluetoothDevice("C4:7C:8D:6A:3E:01"), true, gattCallback,
                                   2, &connId)
                        .isOk());
    EXPECT_EQ(connId, 12);
    EXPECT_EQ(service->calls.last(), "connectGatt C4:7C:8D:6A:3E:01 auto=1 transport=2");
    // In the same process the stub finds the original object behind the binder instead of wrapping
    // it in a new proxy. The conversion to the interface type is there so that both sides compare
    // as the same pointer type.
    EXPECT_EQ(service->lastGattCallback, sp<qi::IBluetoothGattCallback>(gattCallback))
            << "a local callback comes back as the same object";
}

// The call status says whether the request went through, the id whether there is a connection.
// Callers have to check both, as -1 arrives with an OK status.
TEST_F(QuilletBTProxyTest, ConnectGattWithoutConnectionIsStillAnOkCall) {
    service->connId = -1;
    // Begins at 5, so -1 can only have come out of the reply.
    int32_t connId = 5;
    Status status = proxy->connectGatt(bt::BluetoothDevice("AA"), false, new FakeGattCallback, 1,
                                       &connId);
    EXPECT_TRUE(status.isOk());
    EXPECT_EQ(connId, -1);
}

// The list is both input and output: it travels to the service with the caller's entries and comes
// back with the service's.
TEST_F(QuilletBTProxyTest, GetServicesSendsTheCallersListAndTakesBackWhatTheServiceFilled) {
    service->servicesToReport = {batteryService(), bt::BluetoothGattService(uuid(0x1800), 1, 0),
                                 bt::BluetoothGattService(uuid(0x1801), 5, 0)};
    // Twenty default entries act as room for the service to fill; the fake reports only three.
    std::vector<bt::BluetoothGattService> services(20);
    qi::internal::AndroidBTProxyGetServicesMetadata metadata;
    bool ok = false;
    ASSERT_TRUE(proxy->getServices(12, &services, &metadata, &ok).isOk());
    EXPECT_TRUE(ok);
    EXPECT_EQ(service->servicesReceived, 20u);
    // The size stays at 20, so the number of real entries has to be taken from
    // metadata.numServices, which is 3 here.
    EXPECT_EQ(services.size(), 20u) << "the list is as long as the service sent it";
    EXPECT_EQ(metadata.numServices, 3);
    EXPECT_EQ(metadata.deviceAddress, "C4:7C:8D:6A:3E:01");
    EXPECT_EQ(*services[0].uuid, *batteryService().uuid);
    // The owner links point into the caller's own vector, not into a temporary used while reading
    // the reply. Resizing the vector later could move the entries and leave such links behind.
    EXPECT_EQ(services[0].characteristics[0].service, &services[0]);
    EXPECT_EQ(services[0].characteristics[0].descriptors[0].characteristic,
              &services[0].characteristics[0]);
    EXPECT_EQ(services[2].instanceId, 5);
    // Index 3 is the first entry past the three filled ones and still has the default UUID.
    EXPECT_EQ(*services[3].uuid, ParcelUuid());
}

// Outputs may be written only after the reply's exception has been read as none, so a failed call
// leaves the caller's variables untouched.
TEST_F(QuilletBTProxyTest, RemoteExceptionLeavesTheOutputsAsTheyWere) {
    service->status = Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "not connected");
    // Gives the fake something to report, so that results slipping out despite the exception would
    // be seen in the list.
    service->servicesToReport = {batteryService()};
    std::vector<bt::BluetoothGattService> services(2);
    // Values unlike the ones a successful call would bring, here 7 and "sent", make an overwrite
    // visible.
    qi::internal::AndroidBTProxyGetServicesMetadata metadata(7, "sent");
    bool ok = true;
    Status status = proxy->getServices(3, &services, &metadata, &ok);
    EXPECT_EQ(status.exceptionCode(), Status::EX_ILLEGAL_STATE);
    EXPECT_EQ(std::string(status.exceptionMessage().string()), "not connected");
    EXPECT_EQ(services.size(), 2u);
    EXPECT_EQ(*services[0].uuid, ParcelUuid());
    EXPECT_EQ(metadata.numServices, 7);
    EXPECT_EQ(metadata.deviceAddress, "sent");
    EXPECT_TRUE(ok);

    // The same rule for an integer output: 99 must survive the failed call.
    int32_t connId = 99;
    EXPECT_FALSE(proxy->connectGatt(bt::BluetoothDevice("AA"), false, new FakeGattCallback, 0,
                                    &connId)
                         .isOk());
    EXPECT_EQ(connId, 99);
}

TEST_F(QuilletBTProxyTest, StartBLEScanWritesFiltersSettingsCallbackAndScanId) {
    // The settings and filters cannot be read back by a stub, so a raw binder reads the request.
    std::vector<int32_t> seen;
    sp<android::IBinder> callbackSeen;
    // The lambda captures the local variables by reference. That works because the call below runs
    // it in this process, before those variables go out of scope.
    sp<RawBinder> raw = new RawBinder([&](uint32_t code, const Parcel& data, Parcel* reply) {
        EXPECT_EQ(code, qi::IAndroidBTProxy::TRANSACTION_startBLEScan);
        EXPECT_TRUE(data.enforceInterface(qi::IAndroidBTProxy::descriptor));
        EXPECT_EQ(data.readInt32(), 1); // one filter
        EXPECT_EQ(data.readInt32(), 1); // present
        // Four integers that are all 0, as only the manufacturer id of the filter is set.
        for (int i = 0; i < 4; ++i) seen.push_back(data.readInt32());
        seen.push_back(data.readInt32()); // manufacturer id
        seen.push_back(data.readInt32()); // no manufacturer data
        EXPECT_EQ(data.readInt32(), 1); // settings present
        for (int i = 0; i < 3; ++i) seen.push_back(data.readInt32());
        // This settings field is 64 bits wide on the wire. It is narrowed only to fit the list,
        // and 500 fits.
        seen.push_back(static_cast<int32_t>(data.readInt64()));
        for (int i = 0; i < 2; ++i) seen.push_back(data.readInt32());
        EXPECT_EQ(data.readStrongBinder(&callbackSeen), android::OK);
        seen.push_back(data.readInt32()); // scanId
        // Nothing may be left over; an extra field at the end would otherwise go unnoticed.
        EXPECT_EQ(data.dataAvail(), 0u);
        // The exception header has to come before the result, because the proxy reads the header
        // first.
        reply->writeNoException();
        return reply->writeBool(true);
    });
    bt::le::ScanFilter filter;
    // 0x004C is 76 in decimal, the form in which it appears in the expected list.
    filter.setManufacturerId(0x004C);
    sp<FakeScanCallback> callback = new FakeScanCallback;
    bool ok = false;
    sp<qi::IAndroidBTProxy> rawProxy = new qi::BpAndroidBTProxy(raw);
    ASSERT_TRUE(rawProxy->startBLEScan({filter}, bt::le::ScanSettings(2, 1, 0, 500, 1, 3), callback,
                                      77, &ok)
                        .isOk());
    EXPECT_TRUE(ok);
    // Read from left to right: four zeros, manufacturer id 76 and its missing data as 0, then the
    // six settings 2, 1, 0, 500, 1, 3, and at the end scan id 77.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0, 0, 76, 0, 2, 1, 0, 500, 1, 3, 77}));
    // In one process the binder arrives as the same object, so comparing pointers is enough.
    EXPECT_EQ(callbackSeen, android::IInterface::asBinder(callback));
}

// The filter list is empty, so no filter has to be read and it is the settings record that stops
// the request. The error comes back as a transaction error, not as an exception from the service.
TEST_F(QuilletBTProxyTest, TheStubCannotReadAScanRequest) {
    bool ok = false;
    Status status = proxy->startBLEScan({}, bt::le::ScanSettings(0, 0, 0, 0, 0, 0),
                                        new FakeScanCallback, 1, &ok);
    EXPECT_EQ(status.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_STATUS(status.transactionError(), android::INVALID_OPERATION);
    EXPECT_EQ(service->calls.size(), 0u);
}

// These refusals are returned as the status of the transaction itself, unlike missing records,
// which are answered with an exception inside the reply.
TEST_F(QuilletBTProxyTest, StubRefusesForeignTokensMissingCallbacksAndUnknownCodes) {
    sp<android::IBinder> binder = android::IInterface::asBinder(service);
    Parcel reply;
    // Same layout as a real stopBLEScan, but another interface's token.
    EXPECT_STATUS(sendRaw(binder, qi::IAndroidBTProxy::TRANSACTION_stopBLEScan,
                          qi::IBasicUtils::descriptor, [](Parcel& p) { p.writeInt32(1); }, &reply),
                  android::BAD_TYPE);
    // The token is checked before anything else, so nothing has been written to the reply.
    EXPECT_EQ(reply.dataSize(), 0u);

    EXPECT_STATUS(sendRaw(binder, qi::IAndroidBTProxy::TRANSACTION_connectGatt,
                          qi::IAndroidBTProxy::descriptor,
                          [](Parcel& p) {
                              // Device, flag and transport are valid here; the null binder alone
                              // causes the refusal.
                              qi::internal::writeRecord(&p, bt::BluetoothDevice("AA"));
                              p.writeBool(false);
                              p.writeStrongBinder(nullptr);
                              p.writeInt32(2);
                          },
                          &reply),
                  android::UNKNOWN_ERROR);

    // A request with the right token but no arguments: reading the connection id runs out of data.
    Parcel truncated;
    EXPECT_STATUS(sendRaw(binder, qi::IAndroidBTProxy::TRANSACTION_disconnect,
                          qi::IAndroidBTProxy::descriptor, [](Parcel&) {}, &truncated),
                  android::NOT_ENOUGH_DATA);
    EXPECT_EQ(service->calls.size(), 0u) << "no method runs on a refused request";

    Parcel unknown;
    // 13 is a code without a method. If the interface gains one with that number, this test needs
    // another unused code.
    EXPECT_STATUS(sendRaw(binder, 13, qi::IAndroidBTProxy::descriptor, [](Parcel&) {}, &unknown),
                  android::UNKNOWN_TRANSACTION);
    Parcel empty;
    Parcel interfaceReply;
    // Asking for the interface name needs no token, so an empty request parcel is enough.
    ASSERT_STATUS(binder->transact(android::IBinder::INTERFACE_TRANSACTION, empty,
                                   &interfaceReply, 0),
                  android::OK);
    EXPECT_EQ(interfaceReply.readString16(), qi::IAndroidBTProxy::descriptor);
}

// A presence marker of 0 where a record is required gives a normal reply carrying an exception.
// The transaction status is therefore OK, and the error has to be looked for in the reply.
TEST_F(QuilletBTProxyTest, MissingRecordsAreAnsweredWithTheNullPointerException) {
    Parcel reply;
    ASSERT_STATUS(sendRaw(android::IInterface::asBinder(service),
                          qi::IAndroidBTProxy::TRANSACTION_readCharacteristic,
                          qi::IAndroidBTProxy::descriptor,
                          [](Parcel& p) {
                              p.writeInt32(12);
                              p.writeInt32(0); // no service record
                          },
                          &reply),
                  android::OK);
    EXPECT_EQ(replyException(reply), Status::EX_NULL_POINTER);
    EXPECT_EQ(service->calls.size(), 0u);
}

// For an object in this process asInterface returns the object itself, for null it returns null,
// and for another binder it builds a proxy around it.
TEST_F(QuilletBTProxyTest, AsInterfaceFindsLocalObjectsAndWrapsEverythingElse) {
    sp<android::IBinder> binder = android::IInterface::asBinder(service);
    EXPECT_EQ(qi::IAndroidBTProxy::asInterface(binder), sp<qi::IAndroidBTProxy>(service));
    EXPECT_EQ(qi::IAndroidBTProxy::asInterface(nullptr), nullptr);
    // A bare binder offers no local interface, which forces the wrapping path. Its handler is not
    // expected to do anything, so it just returns 0.
    sp<RawBinder> other = new RawBinder([](uint32_t, const Parcel&, Parcel*) { return 0; });
    sp<qi::IAndroidBTProxy> wrapped = qi::IAndroidBTProxy::asInterface(other);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(android::IInterface::asBinder(wrapped), sp<android::IBinder>(other));
    EXPECT_EQ(service->getInterfaceDescriptor(), qi::IAndroidBTProxy::descriptor);
    // Both sides compare this name as the request token, so changing it cuts off peers that still
    // use the old one.
    EXPECT_EQ(std::string(android::String8(qi::IAndroidBTProxy::descriptor).string()),
              "com.talvane.quillet.interfaces.IAndroidBTProxy");
}

// The proxy itself produces the exception, and the empty call log shows that the service was not
// reached.
TEST_F(QuilletBTProxyTest, ANullOutputIsRefusedBeforeAnythingIsSent) {
    Status status = proxy->stopBLEScan(1, nullptr);
    EXPECT_EQ(status.exceptionCode(), Status::EX_NULL_POINTER);
    EXPECT_EQ(service->calls.size(), 0u);
}

// These callbacks have no outputs, so the fake's log is the only proof of what arrived. The calls
// run directly in this process, and the log is complete once the last one returns.
TEST(QuilletBTCallbacksTest, GattEventsReachTheStubWithTheirRecords) {
    sp<FakeGattCallback> callback = new FakeGattCallback;
    sp<qi::IBluetoothGattCallback> proxy =
            new qi::BpBluetoothGattCallback(android::IInterface::asBinder(callback));
    const bt::BluetoothGattService battery = batteryService();
    const bt::BluetoothGattCharacteristic& level = battery.characteristics[0];
    const bt::BluetoothGattDescriptor& config = level.descriptors[0];
    // A single byte that differs from the status codes, so the two cannot be confused in the log.
    const qi::ParcelByteArray value({0x5A});
    const std::string records = "[" + battery.toString() + "] [" + level.toString() + "]";

    ASSERT_TRUE(proxy->onConnectionStateChange(0, 2).isOk());
    ASSERT_TRUE(proxy->onServicesDiscovered(129).isOk());
    ASSERT_TRUE(proxy->onCharacteristicRead(battery, level, value, 0).isOk());
    ASSERT_TRUE(proxy->onCharacteristicWrite(battery, level, value, 3).isOk());
    ASSERT_TRUE(proxy->onCharacteristicChanged(battery, level, value).isOk());
    ASSERT_TRUE(proxy->onDescriptorRead(battery, level, config, value, 0).isOk());
    // An empty value is still a record and is delivered as {}, whereas a missing one is refused,
    // as the next test shows.
    ASSERT_TRUE(proxy->onDescriptorWrite(battery, level, config, qi::ParcelByteArray(), 5).isOk());
    // Compares the whole log, so the order of the calls and the absence of extra ones are checked
    // too.
    EXPECT_EQ(callback->calls.lines(),
              (std::vector<std::string>{
                      "onConnectionStateChange 0 2",
                      "onServicesDiscovered 129",
                      "onCharacteristicRead " + records + " {0x5A  } 0",
                      "onCharacteristicWrite " + records + " {0x5A  } 3",
                      "onCharacteristicChanged " + records + " {0x5A  }",
                      "onDescriptorRead " + records + " [" + config.toString() + "] {0x5A  } 0",
                      "onDescriptorWrite " + records + " [" + config.toString() + "] {} 5",
              }));
}

// Service and characteristic are valid and only the value is marked absent, so the exception can
// be traced to that one record.
TEST(QuilletBTCallbacksTest, AMissingValueRecordIsRefusedBeforeTheCallback) {
    sp<FakeGattCallback> callback = new FakeGattCallback;
    Parcel reply;
    ASSERT_STATUS(sendRaw(android::IInterface::asBinder(callback),
                          qi::IBluetoothGattCallback::TRANSACTION_onCharacteristicRead,
                          qi::IBluetoothGattCallback::descriptor,
                          [](Parcel& p) {
                              qi::internal::writeRecord(&p, batteryService());
                              qi::internal::writeRecord(&p, batteryService().characteristics[0]);
                              p.writeInt32(0); // value marker
                              // The status argument that would follow the value; with it in place
                              // the request is complete apart from the missing record.
                              p.writeInt32(0);
                          },
                          &reply),
                  android::OK);
    EXPECT_EQ(replyException(reply), Status::EX_NULL_POINTER);
    EXPECT_EQ(callback->calls.size(), 0u);
}

// What the service sends with a result: device, raw advertising data, then the two values.
void writeScanResult(Parcel& p, const std::string& address, const std::vector<uint8_t>& adv,
                     int32_t rssi, int64_t timestamp) {
    // The first 1 marks the result as present and the second its device; the 1 after the address
    // does the same for the advertising bytes.
    p.writeInt32(1);
    p.writeInt32(1);
    p.writeString16(android::String16(address.c_str()));
    p.writeInt32(1);
    qi::ParcelByteArray(adv).writeToParcel(&p);
    p.writeInt32(rssi);
    p.writeInt64(timestamp);
}

// Sends handwritten requests because the sending half cannot write a scan result. This is the only
// way here to reach the stub's reading code.
TEST(QuilletBTCallbacksTest, ScanResultsAreReadAndParsedByTheStub) {
    sp<FakeScanCallback> callback = new FakeScanCallback;
    sp<android::IBinder> binder = android::IInterface::asBinder(callback);
    // Two advertising fields, each led by a length that counts the type byte and the data. The
    // first has length 2, type 1 and data 6; the second has length 5, type 9 and the four letters
    // of the name.
    const std::vector<uint8_t> adv = {0x02, 0x01, 0x06, 0x05, 0x09, 'T', 'a', 'g', '1'};
    Parcel reply;
    ASSERT_STATUS(sendRaw(binder, qi::IAndroidBLEScanCallback::TRANSACTION_onScanResult,
                          qi::IAndroidBLEScanCallback::descriptor,
                          [&](Parcel& p) {
                              // The callback type comes before the result and is the 1 seen in the
                              // logged line.
                              p.writeInt32(1);
                              writeScanResult(p, "C4:7C:8D:6A:3E:01", adv, -58, 1000);
                          },
                          &reply),
                  android::OK);
    EXPECT_EQ(replyException(reply), 0);
    EXPECT_EQ(callback->calls.last(), "onScanResult 1");
    ASSERT_EQ(callback->lastResults.size(), 1u);
    EXPECT_EQ(callback->lastResults[0].getDevice()->address, "C4:7C:8D:6A:3E:01");
    // The name is not sent as a field of its own: it is parsed out of the second advertising
    // field.
    EXPECT_EQ(callback->lastResults[0].getScanRecord()->deviceName, "Tag1");
    EXPECT_EQ(callback->lastResults[0].getRssi(), -58);

    ASSERT_STATUS(sendRaw(binder, qi::IAndroidBLEScanCallback::TRANSACTION_onBatchScanResults,
                          qi::IAndroidBLEScanCallback::descriptor,
                          [&](Parcel& p) {
                              // The number of results; each one then brings its own presence
                              // marker from writeScanResult.
                              p.writeInt32(2);
                              writeScanResult(p, "AA:01", adv, -40, 1);
                              // No advertising data at all. This must give a scan record with no
                              // bytes, not a null record and not a failed read.
                              writeScanResult(p, "AA:02", {}, -90, 2);
                          },
                          &reply),
                  android::OK);
    ASSERT_EQ(callback->lastResults.size(), 2u);
    // The second address shows that the results kept their order and that the first did not read
    // into the second.
    EXPECT_EQ(callback->lastResults[1].getDevice()->address, "AA:02");
    EXPECT_TRUE(callback->lastResults[1].getScanRecord()->bytes.empty());

    // From here on the calls go through the proxy, in the sending direction.
    sp<qi::IAndroidBLEScanCallback> proxy = new qi::BpAndroidBLEScanCallback(binder);
    EXPECT_TRUE(proxy->onScanFailed(2).isOk());
    EXPECT_EQ(callback->calls.last(), "onScanFailed 2");
    // A result cannot be written, so the proxy refuses to send one rather than send half of it.
    EXPECT_FALSE(proxy->onScanResult(1, bt::le::ScanResult()).isOk());
    // Still the line from the earlier failure call, so the refused result did not reach the
    // callback even in part.
    EXPECT_EQ(callback->calls.last(), "onScanFailed 2");
}

} // namespace
