// Every method of the sixteen native-accessor interfaces against raw parcels: the descriptor, the
// code and the order of the request and reply fields, spelled out word by word. A proxy must write
// exactly the request of its row and read the reply of its row; a stub must accept that request
// and write that reply. A code, descriptor or field order that is wrong on both sides fails here,
// although a proxy talking to its own stub would not notice.
#include <com/talvane/quillet/interfaces/BpAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/BpAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/BpAndroidNetProxy.h>
#include <com/talvane/quillet/interfaces/BpBasicUtils.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/BpBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BpBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/BpIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxy.h>
#include <com/talvane/quillet/interfaces/BpSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/BpSimProxyPublishStatusCallback.h>

#include <android/bluetooth/le/ScanFilter.h>
#include <android/bluetooth/le/ScanSettings.h>
#include <gtest/gtest.h>
#include <parceltest/Wire.h>

#include <functional>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "TestSupport.h"

using android::IBinder;
using android::Parcel;
using android::sp;
using android::String16;
using android::os::ParcelUuid;
using kiro::testing::Wire;
using kiro::testing::wordsOf;
using namespace quillet_test;

namespace {

// Rows give the bare interface name; tokenOf puts this in front to form the full descriptor.
const char* const kPrefix = "com.talvane.quillet.interfaces.";

// The record as a nullable parcelable: presence marker 1, then the fields its own writer gives.
// The record layouts themselves are pinned by the record tests; here only their place counts.
template <typename Record>
Wire rec(const Record& record) {
    // The record is written to a parcel of its own, so its words can be copied behind the marker.
    // This suits plain data only: a binder inside a record would lose its entry in the parcel's
    // object table when copied as words.
    Parcel fields;
    EXPECT_STATUS(record.writeToParcel(&fields), android::OK);
    Wire wire;
    wire.i(1);
    for (int32_t word : wordsOf(fields)) wire.i(word);
    return wire;
}
// For fields spelled out by hand. Being no template, this overload wins for a Wire argument, so
// the words get the marker and are not taken for a record.
Wire rec(const Wire& fields) { return Wire().i(1).append(fields); }

// These overloads print the outputs that `printed` is compared with. Pass exactly these types: an
// int64_t would be ambiguous between bool and int32_t, and a string literal would turn into a
// bool.
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(int32_t value) { return std::to_string(value); }
std::string text(const String16& value) { return utf8(value); }

// One method on the wire. The request is the token of `interface`, then `before`, then (when
// `binder` is set) that strong binder, then `after`; the reply is the ok status header, then
// `answer`. `call` runs the method on a proxy over the given binder and prints its outputs;
// `seen` is the line the serving fake logs for the request.
struct Row {
    // The short name, without kPrefix; it also labels the row in failure messages.
    const char* interface;
    uint32_t code;
    // With no binder the whole request belongs here, because checkProxy then compares all the
    // words sent with the token plus this part.
    Wire before;
    // Kept apart from the words because a parcel records binders as objects: they have to go
    // through writeStrongBinder and cannot be copied in as numbers.
    sp<IBinder> binder;
    Wire after;
    // Empty for a method without outputs; the reply is then the status header alone.
    Wire answer;
    // May be null when proxySide is false, since checkProxy is what calls it.
    std::function<std::string(const sp<IBinder>&)> call;
    std::string printed;
    sp<IBinder> stub;
    // Not owned: points into the fake behind `stub`, or into the log its callbacks share, so that
    // object has to outlive the check.
    const CallLog* log;
    std::string seen;
    // Records that travel one way only (scan filters, settings, results) leave one side out.
    bool proxySide = true;
    // When false, `seen` is not looked at and can stay empty.
    bool stubSide = true;
};

Wire tokenOf(const char* interface) {
    Parcel token;
    // The platform writes the token itself, so whatever header words it puts around the descriptor
    // are matched without being spelled out here.
    token.writeInterfaceToken(String16((std::string(kPrefix) + interface).c_str()));
    Wire wire;
    wire.words = wordsOf(token);
    return wire;
}

// Builds the request a stub receives, in the order of the row. The parts are whole 32-bit words,
// so the raw writes add no padding between the fields.
void writeRequest(const Row& row, Parcel* data) {
    Wire head = tokenOf(row.interface).append(row.before);
    data->write(head.words.data(), head.words.size() * sizeof(int32_t));
    if (row.binder != nullptr) data->writeStrongBinder(row.binder);
    data->write(row.after.words.data(), row.after.words.size() * sizeof(int32_t));
}

// The leading 0 is the exception code of an ok Status, which the proxy reads before any output.
Wire replyOf(const Row& row) { return Wire().i(0).append(row.answer); }

// The proxy must send exactly the row's request and take its outputs from the row's reply.
void checkProxy(const Row& row) {
    // These start out empty, so a proxy that never transacts fails the comparisons below instead
    // of passing unseen.
    uint32_t code = 0;
    std::vector<int32_t> head;
    std::vector<int32_t> tail;
    sp<IBinder> binder;
    // Stands in for the remote service: it notes what the proxy sent and answers with the row's
    // reply. Capturing by reference is fine because the transaction runs inside row.call, while
    // the locals still exist.
    sp<RawBinder> remote = new RawBinder([&](uint32_t c, const Parcel& data, Parcel* reply) {
        code = c;
        // The number of words before the binder, which is where the request has to be split.
        size_t headWords = tokenOf(row.interface).words.size() + row.before.words.size();
        std::vector<int32_t> all = wordsOf(data);
        // Without a binder all the words are kept, so a surplus field at the end shows up as well.
        if (row.binder == nullptr) {
            head = all;
        } else {
            // A request that is too short must fail the comparison later; without std::min the
            // copy would run past the end of `all`.
            head.assign(all.begin(), all.begin() + static_cast<long>(std::min(headWords, all.size())));
            // Positions count bytes, hence the factor. Reading the binder moves the position past
            // its flattened form, so the tail starts in the right place without the size of that
            // form being known here.
            data.setDataPosition(headWords * sizeof(int32_t));
            binder = data.readStrongBinder();
            tail = wordsOf(data, data.dataPosition());
        }
        // The canned answer is sent even if the request was wrong, so the decoding of the reply is
        // tested separately from the request.
        Wire answer = replyOf(row);
        return reply->write(answer.words.data(), answer.words.size() * sizeof(int32_t));
    });
    // The transaction happens here; the captured values mean something only after this call.
    std::string printed = row.call(remote);
    EXPECT_EQ(code, row.code);
    if (row.binder == nullptr) {
        EXPECT_EQ(head, tokenOf(row.interface).append(row.before).words);
    } else {
        EXPECT_EQ(head, tokenOf(row.interface).append(row.before).words);
        // The very same object has to arrive, not just some binder in the right place.
        EXPECT_EQ(binder, row.binder);
        EXPECT_EQ(tail, row.after.words);
    }
    // The printed outputs come from the reply, so this fails if the proxy reads the fields in
    // another order or drops one.
    EXPECT_EQ(printed, row.printed);
}

// The stub must take the row's request to its method and answer with the row's reply.
void checkStub(const Row& row) {
    // No proxy takes part: the request is assembled from the row and handed straight to the stub,
    // so a mistake shared by proxy and stub cannot cancel out.
    Parcel data, reply;
    writeRequest(row, &data);
    data.setDataPosition(0);
    // The log may hold lines of earlier rows, so its growth is measured rather than its size.
    size_t before = row.log->size();
    ASSERT_STATUS(row.stub->transact(row.code, data, &reply, 0), android::OK);
    // One request must reach one method. The assertion is fatal because last() would otherwise
    // show an older line; it leaves this function only, and the remaining rows still run.
    ASSERT_EQ(row.log->size(), before + 1);
    EXPECT_EQ(row.log->last(), row.seen);
    // The whole reply is compared, so extra words after the last output fail too.
    EXPECT_EQ(wordsOf(reply), replyOf(row).words);
}

void checkRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Many rows share the same checks, so the trace says which interface and code a failure
        // belongs to.
        SCOPED_TRACE(std::string(row.interface) + " code " + std::to_string(row.code));
        if (row.proxySide) checkProxy(row);
        if (row.stubSide) checkStub(row);
    }
}

// Constructs the proxy directly. Going through asInterface could hand back a local object when the
// binder has one, and nothing would then be put on the wire.
template <typename Bp>
sp<Bp> over(const sp<IBinder>& binder) {
    return new Bp(binder);
}

// Takes the complete upper half, not the short number: 0x180D is passed as 0x0000180D00001000. The
// lower half is fixed to that of the Bluetooth base.
std::shared_ptr<ParcelUuid> uuid(int64_t most) {
    return std::make_shared<ParcelUuid>(most, 0x800000805F9B34FBLL);
}

// Distinct numbers in every slot, so a field read from its neighbour's place shows.
struct Gatt {
    bt::BluetoothGattService service{uuid(0x0000180D00001000), 0x21, 0};
    bt::BluetoothGattCharacteristic characteristic{uuid(0x00002A3700001000), 0x23, 0x10, 0x01};
    bt::BluetoothGattDescriptor descriptor{uuid(0x0000290200001000), 0x24, 0x11};
    // Has to match how the fake prints the two records, since it is pasted into the expected log
    // lines.
    std::string serviceText() const {
        return "[" + service.toString() + "] [" + characteristic.toString() + "]";
    }
};

TEST(QuilletWireTablesTest, BluetoothProxyEveryMethod) {
    sp<FakeBTProxy> fake = new FakeBTProxy;
    // The fake hands this out from connectGatt. Rows write it in hex, while the log lines and
    // printed outputs show it as 92.
    fake->connId = 0x5C;
    const Gatt g;
    // Differs from the service in Gatt, so the getServices row shows that the output really came
    // from the reply.
    bt::BluetoothGattService reported(uuid(0x0000180F00001000), 0x31, 0);
    fake->servicesToReport = {reported};
    fake->addressToReport = "C4:7C:8D:6A:3E:01";
    sp<FakeScanCallback> scanCallback = new FakeScanCallback;
    sp<FakeGattCallback> gattCallback = new FakeGattCallback;
    const bt::BluetoothDevice device("D0:0D:12:34:56:78");
    bt::le::ScanFilter filter;
    const bt::le::ScanSettings settings(2, 1, 0, 3, 1, 500);
    // Three bytes with a zero in the middle: the length is no multiple of four, and a reader that
    // stopped at zero would lose the last byte.
    const qi::ParcelByteArray value({0x64, 0x00, 0x7F});

    auto bp = [](const sp<IBinder>& b) { return over<qi::BpAndroidBTProxy>(b); };
    // Runs a method whose one output is a bool. It starts as false, so "true" can only come from
    // the reply; on failure the status text is returned and shows up in the mismatch.
    auto okCall = [](std::function<Status(bool*)> method) {
        bool ok = false;
        Status status = method(&ok);
        return status.isOk() ? text(ok) : std::string(status.toString8().string());
    };
    const sp<IBinder> stub = android::IInterface::asBinder(fake);
    const std::string S = g.serviceText();
    // The lambdas hold locals by reference, so the rows have to be run within this test. Codes
    // follow each other from 1 to 12. Handles are written in hex and logged in decimal: 0x5C is 92
    // and 0x3A is 58.
    std::vector<Row> rows = {
            {"IAndroidBTProxy", 1, Wire().i(1).append(rec(filter)).append(rec(settings)),
             android::IInterface::asBinder(scanCallback), Wire().i(0x3A), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The filter list goes out as its count, 1, and then the record. The callback
                 // sits between the settings and 0x3A, which is why that number is in `after`.
                 // This row runs on the proxy side only.
                 return okCall([&](bool* ok) {
                     return bp(b)->startBLEScan({filter}, settings, scanCallback, 0x3A, ok);
                 });
             },
             "true", stub, &fake->calls, "", true, false},
            {"IAndroidBTProxy", 2, Wire().i(0x3A), nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The same 0x3A as in the row above, but with no binder in the request it belongs
                 // to `before`.
                 return okCall([&](bool* ok) { return bp(b)->stopBLEScan(0x3A, ok); });
             },
             "true", stub, &fake->calls, "stopBLEScan 58"},
            {"IAndroidBTProxy", 3, rec(device).i(1), android::IInterface::asBinder(gattCallback),
             Wire().i(2), Wire().i(0x5C),
             [&](const sp<IBinder>& b) {
                 // The flag `true` travels as 1 before the callback and the 2 after it. connId
                 // starts at 0, so "92" proves that the reply's 0x5C was read.
                 int32_t connId = 0;
                 Status s = bp(b)->connectGatt(device, true, gattCallback, 2, &connId);
                 return s.isOk() ? text(connId) : "failed";
             },
             "92", stub, &fake->calls, "connectGatt D0:0D:12:34:56:78 auto=1 transport=2"},
            {"IAndroidBTProxy", 4, Wire().i(0x5C), nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 return okCall([&](bool* ok) { return bp(b)->discoverServices(0x5C, ok); });
             },
             "true", stub, &fake->calls, "discoverServices 92"},
            {"IAndroidBTProxy", 5,
             Wire().i(0x5C).i(1).append(rec(bt::BluetoothGattService()))
                     .append(rec(Wire().i(0).s(""))),
             nullptr, Wire(),
             Wire().i(1).i(1).append(rec(reported)).append(rec(Wire().i(1).s("C4:7C:8D:6A:3E:01"))),
             [&](const sp<IBinder>& b) {
                 // Both the list and the metadata travel in each direction. The list starts with
                 // one blank service, so the request carries the count 1 and an empty record; the
                 // reply holds the result first, then the count, the reported service and the
                 // metadata.
                 std::vector<bt::BluetoothGattService> services(1);
                 qi::internal::AndroidBTProxyGetServicesMetadata metadata;
                 bool ok = false;
                 Status s = bp(b)->getServices(0x5C, &services, &metadata, &ok);
                 // The size is checked before services[0] is touched, as indexing an empty vector
                 // is undefined.
                 if (!s.isOk() || services.size() != 1) return std::string("failed");
                 return text(ok) + " " + services[0].toString() + " " +
                        text(metadata.numServices) + " " + metadata.deviceAddress;
             },
             "true " + reported.toString() + " 1 C4:7C:8D:6A:3E:01", stub, &fake->calls,
             "getServices 92"},
            {"IAndroidBTProxy", 6,
             Wire().i(0x5C).append(rec(g.service)).append(rec(g.characteristic)), nullptr, Wire(),
             Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // Service and characteristic each carry their own presence marker, so a 1 stands
                 // before either record.
                 return okCall([&](bool* ok) {
                     return bp(b)->readCharacteristic(0x5C, g.service, g.characteristic, ok);
                 });
             },
             "true", stub, &fake->calls, "readCharacteristic 92 " + S},
            {"IAndroidBTProxy", 7,
             Wire().i(0x5C).append(rec(g.service)).append(rec(g.characteristic))
                     .bytes({0x64, 0x00, 0x7F}),
             nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The value follows the two records as a byte array, not as a parcelable, so it
                 // has no presence marker.
                 return okCall([&](bool* ok) {
                     return bp(b)->writeCharacteristic(0x5C, g.service, g.characteristic,
                                                       {0x64, 0x00, 0x7F}, ok);
                 });
             },
             "true", stub, &fake->calls,
             "writeCharacteristic 92 " + S + " " + bytesText({0x64, 0x00, 0x7F})},
            {"IAndroidBTProxy", 8,
             Wire().i(0x5C).append(rec(g.service)).append(rec(g.characteristic))
                     .append(rec(g.descriptor)),
             nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The descriptor is the third record. Its numbers differ from those of the
                 // characteristic, so a swap of the two would show.
                 return okCall([&](bool* ok) {
                     return bp(b)->readDescriptor(0x5C, g.service, g.characteristic, g.descriptor,
                                                  ok);
                 });
             },
             "true", stub, &fake->calls,
             "readDescriptor 92 " + S + " [" + g.descriptor.toString() + "]"},
            {"IAndroidBTProxy", 9,
             Wire().i(0x5C).append(rec(g.service)).append(rec(g.characteristic))
                     .append(rec(g.descriptor)).bytes({0x02, 0x00}),
             nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // Same as the read of a descriptor, with the two bytes added at the end.
                 return okCall([&](bool* ok) {
                     return bp(b)->writeDescriptor(0x5C, g.service, g.characteristic,
                                                   g.descriptor, {0x02, 0x00}, ok);
                 });
             },
             "true", stub, &fake->calls,
             "writeDescriptor 92 " + S + " [" + g.descriptor.toString() + "] " +
                     bytesText({0x02, 0x00})},
            {"IAndroidBTProxy", 10,
             Wire().i(0x5C).append(rec(g.service)).append(rec(g.characteristic)).i(1), nullptr,
             Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The flag is the last word of the request, after both records.
                 return okCall([&](bool* ok) {
                     return bp(b)->setCharacteristicNotification(0x5C, g.service,
                                                                 g.characteristic, true, ok);
                 });
             },
             "true", stub, &fake->calls, "setCharacteristicNotification 92 " + S + " enable=1"},
            {"IAndroidBTProxy", 11, Wire().i(0x5C), nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // disconnect and close have requests of the same shape; the code and the name in
                 // the log line tell them apart.
                 return okCall([&](bool* ok) { return bp(b)->disconnect(0x5C, ok); });
             },
             "true", stub, &fake->calls, "disconnect 92"},
            {"IAndroidBTProxy", 12, Wire().i(0x5D), nullptr, Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // Uses 0x5D where the rows before use 0x5C, so its log line reads 93.
                 return okCall([&](bool* ok) { return bp(b)->close(0x5D, ok); });
             },
             "true", stub, &fake->calls, "close 93"},
    };
    // Row order matters little to the checks, since each one looks only at the log line its own
    // request adds.
    checkRows(rows);

    // The callbacks the service calls, with the records of one characteristic's life.
    const sp<IBinder> scanStub = android::IInterface::asBinder(scanCallback);
    // Here the fakes that were passed as callbacks above act as the serving side.
    const sp<IBinder> gattStub = android::IInterface::asBinder(gattCallback);
    auto scan = [](const sp<IBinder>& b) { return over<qi::BpAndroidBLEScanCallback>(b); };
    auto gatt = [](const sp<IBinder>& b) { return over<qi::BpBluetoothGattCallback>(b); };
    // The callbacks have no outputs, so all there is to print is whether the status came back ok.
    auto done = [](const Status& s) { return s.isOk() ? std::string("ok") : "failed"; };
    const std::string V = value.toString();
    const std::string D = "[" + g.descriptor.toString() + "]";
    // A scan result as the service writes it: no device, no record, rssi, timestamp.
    const Wire result = rec(Wire().i(0).i(0).i(-61).i64(0x0000000123456789LL));
    // Every reply here is the bare ok header. Numbers are again hex in the request and decimal in
    // the log: 0x85 is 133 and 0x81 is 129. onScanResult has a null `call` because its row is for
    // the stub only.
    std::vector<Row> callbacks = {
            {"IAndroidBLEScanCallback", 1, Wire().i(0), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) { return done(scan(b)->onBatchScanResults({})); }, "ok",
             scanStub, &scanCallback->calls, "onBatchScanResults 0"},
            {"IAndroidBLEScanCallback", 2, Wire().i(-7), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) { return done(scan(b)->onScanFailed(-7)); }, "ok",
             scanStub, &scanCallback->calls, "onScanFailed -7"},
            {"IAndroidBLEScanCallback", 3, Wire().i(4).append(result), nullptr, Wire(), Wire(),
             nullptr, "", scanStub, &scanCallback->calls, "onScanResult 4", false, true},
            {"IBluetoothGattCallback", 1, Wire().i(0x85).i(2), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) { return done(gatt(b)->onConnectionStateChange(0x85, 2)); },
             "ok", gattStub, &gattCallback->calls, "onConnectionStateChange 133 2"},
            {"IBluetoothGattCallback", 2, Wire().i(0x81), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) { return done(gatt(b)->onServicesDiscovered(0x81)); }, "ok",
             gattStub, &gattCallback->calls, "onServicesDiscovered 129"},
            {"IBluetoothGattCallback", 3,
             rec(g.service).append(rec(g.characteristic)).append(rec(value)).i(0x0D), nullptr,
             Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // Each of the methods that end in a number gets its own, 13 to 16, so a call that
                 // lands in a neighbouring method is noticed.
                 return done(gatt(b)->onCharacteristicRead(g.service, g.characteristic, value, 13));
             },
             "ok", gattStub, &gattCallback->calls, "onCharacteristicRead " + S + " " + V + " 13"},
            {"IBluetoothGattCallback", 4,
             rec(g.service).append(rec(g.characteristic)).append(rec(value)).i(0x0E), nullptr,
             Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The request has the same layout as that of onCharacteristicRead; what differs
                 // is the code and the 14.
                 return done(gatt(b)->onCharacteristicWrite(g.service, g.characteristic, value, 14));
             },
             "ok", gattStub, &gattCallback->calls, "onCharacteristicWrite " + S + " " + V + " 14"},
            {"IBluetoothGattCallback", 5,
             rec(g.service).append(rec(g.characteristic)).append(rec(value)), nullptr, Wire(),
             Wire(),
             [&](const sp<IBinder>& b) {
                 // The one characteristic callback here that ends with the value and has no number
                 // after it.
                 return done(gatt(b)->onCharacteristicChanged(g.service, g.characteristic, value));
             },
             "ok", gattStub, &gattCallback->calls, "onCharacteristicChanged " + S + " " + V},
            {"IBluetoothGattCallback", 6,
             rec(g.service).append(rec(g.characteristic)).append(rec(g.descriptor))
                     .append(rec(value)).i(0x0F),
             nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The descriptor goes between the characteristic and the value.
                 return done(gatt(b)->onDescriptorRead(g.service, g.characteristic, g.descriptor,
                                                       value, 15));
             },
             "ok", gattStub, &gattCallback->calls,
             "onDescriptorRead " + S + " " + D + " " + V + " 15"},
            {"IBluetoothGattCallback", 7,
             rec(g.service).append(rec(g.characteristic)).append(rec(g.descriptor))
                     .append(rec(value)).i(0x10),
             nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // 16 is the 0x10 that closes the request.
                 return done(gatt(b)->onDescriptorWrite(g.service, g.characteristic, g.descriptor,
                                                        value, 16));
             },
             "ok", gattStub, &gattCallback->calls,
             "onDescriptorWrite " + S + " " + D + " " + V + " 16"},
    };
    checkRows(callbacks);
    // The log line of onScanResult shows just the 4, so the record's own fields are checked on
    // what the fake kept. The size assertion is fatal because the next lines index the list.
    ASSERT_EQ(scanCallback->lastResults.size(), 1u);
    EXPECT_EQ(scanCallback->lastResults[0].getRssi(), -61);
    // The timestamp needs more than 32 bits, so a read of half the width would show.
    EXPECT_EQ(scanCallback->lastResults[0].getTimestampNanos(), 0x0000000123456789LL);
}

TEST(QuilletWireTablesTest, DeviceUtilitiesEveryMethod) {
    // Left as constructed: the answers in the rows below are the values this fake gives by
    // default.
    sp<FakeBasicUtils> fake = new FakeBasicUtils;
    // Makes the six callbacks below, which all log to its `calls`. It has to stay alive while the
    // rows run.
    FakeBasicUtilsCallbacks callbacks;
    auto reg = callbacks.make<FakeBasicUtilsCallbacks::Reg>();
    auto conn = callbacks.make<FakeBasicUtilsCallbacks::Conn>();
    auto locale = callbacks.make<FakeBasicUtilsCallbacks::Locale>();
    auto oobe = callbacks.make<FakeBasicUtilsCallbacks::Oobe>();
    auto int1 = callbacks.make<FakeBasicUtilsCallbacks::Int1>();
    auto name = callbacks.make<FakeBasicUtilsCallbacks::Name>();
    // A generic lambda, because the fakes and callbacks have unrelated types.
    auto asBinder = [](const auto& object) { return android::IInterface::asBinder(object); };

    auto bp = [](const sp<IBinder>& b) { return over<qi::BpBasicUtils>(b); };
    // Each query's output printed, or "failed".
    auto textQuery = [&](Status (qi::IBasicUtils::*method)(String16*)) {
        // The returned lambda outlives the parameter `method`, so it copies it; a reference would
        // dangle by the time the row runs.
        return [=](const sp<IBinder>& b) {
            String16 out;
            // sp has no ->* operator, hence get(). The temporary sp lives until the end of the
            // full expression, so the proxy is still there during the call.
            Status s = (bp(b).get()->*method)(&out);
            return s.isOk() ? text(out) : "failed";
        };
    };
    auto boolQuery = [&](Status (qi::IBasicUtils::*method)(bool*)) {
        // Copies `method` for the same reason as textQuery does.
        return [=](const sp<IBinder>& b) {
            // Starts as false so that "true" has to come from the reply.
            bool out = false;
            Status s = (bp(b).get()->*method)(&out);
            return s.isOk() ? text(out) : "failed";
        };
    };
    auto registration = [](std::function<Status(const sp<qi::IBasicUtils>&)> method) {
        // Copies the function object, but the lambdas passed in refer to the callbacks of this
        // test, so the rows must not be kept beyond it.
        return [=](const sp<IBinder>& b) {
            // Held as the interface type, because that is what the registration lambdas take.
            sp<qi::IBasicUtils> proxy = new qi::BpBasicUtils(b);
            return method(proxy).isOk() ? std::string("ok") : "failed";
        };
    };
    const sp<IBinder> stub = asBinder(fake);
    const CallLog* log = &fake->calls;
    using I = qi::IBasicUtils;
    // Codes 1 to 19 in order. Callback registrations send a binder and get back the bare ok
    // header. The device name shows how strings are packed: the length 5 comes first, then two
    // UTF-16 units to a word with the first in the low half, so 0x00FC004B is "Kü", 0x00680063 is
    // "ch" and 0x00000065 is "e" with its terminator.
    std::vector<Row> rows = {
            {"IBasicUtils", 1, Wire(), nullptr, Wire(), Wire().s("amzn1.account.CID"),
             textQuery(&I::getCustomerDirectedID), "amzn1.account.CID", stub, log,
             "getCustomerDirectedID"},
            {"IBasicUtils", 2, Wire().i(1), nullptr, Wire(),
             rec(Wire().i(3).s("Atza|t").i64(3600)),
             [&](const sp<IBinder>& b) {
                 // The reply is a record behind a presence marker, with the fields 3, the text and
                 // 3600 as 64 bits; all three are printed, so each has to land in its own place.
                 qi::KeelAuthTokenResponse response;
                 Status s = bp(b)->getKeelAuthToken(true, &response);
                 // The code is cast for text(), while the expiry uses std::to_string because
                 // text() has no 64-bit overload.
                 return s.isOk() ? text(int32_t(response.getCode())) + " " +
                                           response.getTokenStr() + " " +
                                           std::to_string(response.getTokenExpiryInSecs())
                                 : "failed";
             },
             "3 Atza|t 3600", stub, log, "getKeelAuthToken 1"},
            {"IBasicUtils", 3, Wire(), nullptr, Wire(), Wire().i(1),
             boolQuery(&I::getRegistrationState), "true", stub, log, "getRegistrationState"},
            {"IBasicUtils", 4, Wire(), asBinder(reg), Wire(), Wire(),
             registration([&](const sp<I>& p) { return p->registerForRegStateChange(reg); }), "ok",
             stub, log, "registerForRegStateChange"},
            {"IBasicUtils", 5, Wire(), nullptr, Wire(), Wire().i(1),
             boolQuery(&I::getConnectivityState), "true", stub, log, "getConnectivityState"},
            {"IBasicUtils", 6, Wire(), asBinder(conn), Wire(), Wire(),
             registration([&](const sp<I>& p) { return p->registerForConnStateChange(conn); }),
             "ok", stub, log, "registerForConnStateChange"},
            {"IBasicUtils", 7, Wire(), nullptr, Wire(), Wire().s("de-DE"),
             textQuery(&I::getLocale), "de-DE", stub, log, "getLocale"},
            {"IBasicUtils", 8, Wire(), asBinder(locale), Wire(), Wire(),
             registration([&](const sp<I>& p) { return p->registerForLocaleChange(locale); }), "ok",
             stub, log, "registerForLocaleChange"},
            {"IBasicUtils", 9, Wire(), nullptr, Wire(), Wire().s("A1PA6795UKMFR9"),
             textQuery(&I::getPFM), "A1PA6795UKMFR9", stub, log, "getPFM"},
            {"IBasicUtils", 10, Wire(), nullptr, Wire(), Wire().i(2048),
             [&](const sp<IBinder>& b) {
                 // Starts at 0, so "2048" can only be the value from the reply.
                 int32_t speed = 0;
                 return bp(b)->getMaxDownloadSpeed(&speed).isOk() ? text(speed) : "failed";
             },
             "2048", stub, log, "getMaxDownloadSpeed"},
            {"IBasicUtils", 11, Wire(), nullptr, Wire(), Wire().i(1),
             boolQuery(&I::isOOBEInProgress), "true", stub, log, "isOOBEInProgress"},
            {"IBasicUtils", 12, Wire(), asBinder(oobe), Wire(), Wire(),
             registration([&](const sp<I>& p) { return p->registerForOOBEEvents(oobe); }), "ok",
             stub, log, "registerForOOBEEvents"},
            {"IBasicUtils", 13, Wire().s("volume"), asBinder(int1), Wire(), Wire(),
             registration([&](const sp<I>& p) {
                 // The one registration of this interface with a field in front of the binder: the
                 // key goes first.
                 return p->registerCallbackInt1(String16("volume"), int1);
             }),
             "ok", stub, log, "registerCallbackInt1 volume"},
            {"IBasicUtils", 14, Wire().s("volume"), nullptr, Wire(), Wire().i(2),
             [&](const sp<IBinder>& b) {
                 // Takes the key alone. The fake logs it in quotes here, unlike in the
                 // registration row, and `seen` follows that.
                 int32_t value = 0;
                 return bp(b)->getSavedStateInt1(String16("volume"), &value).isOk() ? text(value)
                                                                                   : "failed";
             },
             "2", stub, log, "getSavedStateInt1 'volume'"},
            {"IBasicUtils", 15, Wire(), nullptr, Wire(), Wire().s("A3S5BH2HU6VAYF"),
             textQuery(&I::getDeviceType), "A3S5BH2HU6VAYF", stub, log, "getDeviceType"},
            // The name's UTF-16 form is spelled out below: Wire's strings are ASCII only.
            {"IBasicUtils", 16, Wire(), nullptr, Wire(),
             Wire().ints({5, 0x00FC004B, 0x00680063, 0x00000065}), textQuery(&I::getDeviceName),
             "Küche", stub, log, "getDeviceName"},
            {"IBasicUtils", 17, Wire(), nullptr, Wire(), Wire().s("DE"),
             textQuery(&I::getCountryOfResidence), "DE", stub, log, "getCountryOfResidence"},
            {"IBasicUtils", 18, Wire(), asBinder(name), Wire(), Wire(),
             registration([&](const sp<I>& p) { return p->registerForDeviceNameChange(name); }),
             "ok", stub, log, "registerForDeviceNameChange"},
            {"IBasicUtils", 19, Wire(), nullptr, Wire(), Wire().s("G090LF1173620B5M"),
             textQuery(&I::getDeviceSerialNumber), "G090LF1173620B5M", stub, log,
             "getDeviceSerialNumber"},
    };
    checkRows(rows);

    auto done = [](const Status& s) { return s.isOk() ? std::string("ok") : "failed"; };
    // One log serves all six callbacks, so the name in each line has to show which of them was
    // reached.
    const CallLog* cbLog = &callbacks.calls;
    // Six interfaces with one method each, all under code 1. Several requests even carry the same
    // word 1, so the descriptor in the token and the logged name are what tell them apart.
    std::vector<Row> callbackRows = {
            {"IBasicUtilsRegStateChangeCb", 1, Wire().i(1), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The flag `true` is the single word 1 after the token.
                 return done(over<qi::BpBasicUtilsRegStateChangeCb>(b)->onRegStateChange(true));
             },
             "ok", asBinder(reg), cbLog, "onRegStateChange 1"},
            {"IBasicUtilsConnStateChangeCb", 1, Wire().i(1), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 return done(over<qi::BpBasicUtilsConnStateChangeCb>(b)->onConnStateChange(true));
             },
             "ok", asBinder(conn), cbLog, "onConnStateChange 1"},
            {"IBasicUtilsLocaleChangeCb", 1, Wire().s("fr-CA"), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The text is passed as String16 and goes out as a length and UTF-16 units.
                 return done(over<qi::BpBasicUtilsLocaleChangeCb>(b)->onLocaleChange(
                         String16("fr-CA")));
             },
             "ok", asBinder(locale), cbLog, "onLocaleChange fr-CA"},
            {"IBasicUtilsOOBEEventCb", 1, Wire().i(1), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 return done(over<qi::BpBasicUtilsOOBEEventCb>(b)->onOOBEEvent(true));
             },
             "ok", asBinder(oobe), cbLog, "onOOBEEvent 1"},
            {"IBasicUtilsInt1Cb", 1, Wire().i(-42), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // A negative number, to show that the sign is kept in both directions.
                 return done(over<qi::BpBasicUtilsInt1Cb>(b)->onCallback(-42));
             },
             "ok", asBinder(int1), cbLog, "onCallback -42"},
            {"IBasicUtilsDeviceNameChangeCb", 1, Wire().s("Hall"), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // Same request shape as the locale callback, under another descriptor.
                 return done(over<qi::BpBasicUtilsDeviceNameChangeCb>(b)->onDeviceNameChange(
                         String16("Hall")));
             },
             "ok", asBinder(name), cbLog, "onDeviceNameChange Hall"},
    };
    checkRows(callbackRows);
}

TEST(QuilletWireTablesTest, NetworkAndDirectiveProxiesEveryMethod) {
    sp<FakeNetProxy> net = new FakeNetProxy;
    // Answered by both callback methods of the fake. Not 0, so a proxy that leaves its output
    // untouched is noticed.
    net->error = 5;
    sp<FakeIPMonitor> monitor = new FakeIPMonitor;
    sp<FakeSimProxy> sim = new FakeSimProxy;
    // As with the device utilities, one object makes the callbacks and keeps their common log.
    FakeSimCallbacks simCallbacks;
    auto eventCb = simCallbacks.make<FakeSimCallbacks::Event>();
    auto publishCb = simCallbacks.make<FakeSimCallbacks::Publish>();
    auto directiveCb = simCallbacks.make<FakeSimCallbacks::Directive>();
    auto asBinder = [](const auto& object) { return android::IInterface::asBinder(object); };
    auto done = [](const Status& s) { return s.isOk() ? std::string("ok") : "failed"; };
    auto netp = [](const sp<IBinder>& b) { return over<qi::BpAndroidNetProxy>(b); };
    auto simp = [](const sp<IBinder>& b) { return over<qi::BpSimProxy>(b); };

    // The eight texts all differ, so two that changed places would show.
    const qi::SimProxyEvent event("Alerts", "SetAlert", "2.1", "inst-7", "corr-9", "ep-3",
                                  "{\"t\":1}", "/v1/events", true);
    // Spelled out field by field instead of through the record's own writer, so a wrong order
    // inside writeToParcel fails here as well.
    const Wire eventWords = rec(Wire()
                                        .s("Alerts")
                                        .s("SetAlert")
                                        .s("2.1")
                                        .s("inst-7")
                                        .s("corr-9")
                                        .s("ep-3")
                                        .s("{\"t\":1}")
                                        .s("/v1/events")
                                        .i(1));
    // Uses the fake's own formatter, so the expected log lines stay in step with what it prints.
    const std::string described = FakeSimProxy::describe(event);
    // Five interfaces in one table, each numbered from 1 again; `stub` and `log` change with the
    // interface.
    std::vector<Row> rows = {
            {"IAndroidNetProxy", 1, Wire(), asBinder(monitor), Wire(), Wire().i(5),
             [&](const sp<IBinder>& b) {
                 // The error is an ordinary output behind the ok header: the call succeeds and
                 // still reports 5.
                 int32_t error = 0;
                 return netp(b)->registerCallback(monitor, &error).isOk() ? text(error) : "failed";
             },
             "5", asBinder(net), &net->calls, "registerCallback"},
            {"IAndroidNetProxy", 2, Wire(), nullptr, Wire(), Wire().i(5),
             [&](const sp<IBinder>& b) {
                 // No argument at all, so the request is the bare token.
                 int32_t error = 0;
                 return netp(b)->deregisterCallback(&error).isOk() ? text(error) : "failed";
             },
             "5", asBinder(net), &net->calls, "deregisterCallback"},
            {"IAndroidNetProxy", 3, Wire(), nullptr, Wire(), Wire().s("192.168.1.23"),
             [&](const sp<IBinder>& b) {
                 // getIPAddress and getNetworkState are alike on the wire except for the code; the
                 // different answers show which one was served.
                 String16 address;
                 return netp(b)->getIPAddress(&address).isOk() ? text(address) : "failed";
             },
             "192.168.1.23", asBinder(net), &net->calls, "getIPAddress"},
            {"IAndroidNetProxy", 4, Wire(), nullptr, Wire(), Wire().s("CONNECTED"),
             [&](const sp<IBinder>& b) {
                 String16 state;
                 return netp(b)->getNetworkState(&state).isOk() ? text(state) : "failed";
             },
             "CONNECTED", asBinder(net), &net->calls, "getNetworkState"},
            {"IIPMonitorCallback", 1, Wire().i(0x1F).s("10.0.0.9").s("CONNECTING"), nullptr,
             Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The number goes first, then the address, then the state; 0x1F is logged as 31.
                 return done(over<qi::BpIPMonitorCallback>(b)->onIPChanged(
                         0x1F, String16("10.0.0.9"), String16("CONNECTING")));
             },
             "ok", asBinder(monitor), &monitor->calls, "onIPChanged 31 '10.0.0.9' 'CONNECTING'"},
            {"ISimProxy", 1, eventWords, asBinder(eventCb), Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // The event record precedes the callback, and nothing follows the binder.
                 bool ok = false;
                 return simp(b)->sendEvent(event, eventCb, &ok).isOk() ? text(ok) : "failed";
             },
             "true", asBinder(sim), &sim->calls, "sendEvent " + described},
            {"ISimProxy", 2, eventWords, asBinder(publishCb), Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // Sends the same record as sendEvent. The code and the callback passed along are
                 // the differences.
                 bool ok = false;
                 return simp(b)->publishDeviceCapabilities(event, publishCb, &ok).isOk()
                                ? text(ok)
                                : "failed";
             },
             "true", asBinder(sim), &sim->calls, "publishDeviceCapabilities " + described},
            {"ISimProxy", 3, Wire().s("Notifications").s("SetIndicator"), asBinder(directiveCb),
             Wire(), Wire().i(1),
             [&](const sp<IBinder>& b) {
                 // Both filter texts go before the binder, in the order of the arguments.
                 bool ok = false;
                 return simp(b)->registerForDirectives(String16("Notifications"),
                                                       String16("SetIndicator"), directiveCb,
                                                       &ok)
                                        .isOk()
                                ? text(ok)
                                : "failed";
             },
             "true", asBinder(sim), &sim->calls, "registerForDirectives Notifications SetIndicator"},
            {"ISimProxyEventStatusCallback", 1, rec(Wire().i(0x2B).i(1)), nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // The result is a record of two words, the code and the flag. 0x2B is cast to the
                 // enum, goes out as a plain number and is logged as 43.
                 return done(over<qi::BpSimProxyEventStatusCallback>(b)->onResult(
                         qi::SimProxyEventResult(
                                 qi::SimProxyEventResult::SimProxyEventResultCode(0x2B), true)));
             },
             "ok", asBinder(eventCb), &simCallbacks.calls, "event result 43 1"},
            {"ISimProxyPublishStatusCallback", 1, rec(Wire().i(0x2C).i(0)), nullptr, Wire(),
             Wire(),
             [&](const sp<IBinder>& b) {
                 // Uses 0x2C and `false`, so it cannot be mistaken for the event result above.
                 return done(over<qi::BpSimProxyPublishStatusCallback>(b)->onResult(
                         qi::SimProxyPublishResult(
                                 qi::SimProxyPublishResult::SimProxyPublishResultCode(0x2C),
                                 false)));
             },
             "ok", asBinder(publishCb), &simCallbacks.calls, "publish result 44 0"},
            {"ISimProxyDirectiveCallback", 1,
             rec(Wire()
                         .s("Speaker")
                         .s("SetVolume")
                         .s("inst-2")
                         .s("k1,k2")
                         .s("{\"v\":30}")
                         .s("3.0")
                         .s("corr-5")),
             nullptr, Wire(), Wire(),
             [&](const sp<IBinder>& b) {
                 // Seven texts in one record. The log line repeats just three of them, so the
                 // place of the other four is pinned by the proxy side, which compares every word.
                 return done(over<qi::BpSimProxyDirectiveCallback>(b)->onDirective(
                         qi::SimProxyDirective("Speaker", "SetVolume", "inst-2", "k1,k2",
                                               "{\"v\":30}", "3.0", "corr-5")));
             },
             "ok", asBinder(directiveCb), &simCallbacks.calls,
             "directive Speaker/SetVolume {\"v\":30}"},
    };
    checkRows(rows);
}

} // namespace
