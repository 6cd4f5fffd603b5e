/*
 * Checks how Bluetooth LE scan records are parsed from raw advertising bytes, and how scan
 * filters, settings and results cross a Parcel. Most checks are table driven: a case pairs an
 * input or a setup step with the expected outcome, and one loop runs the case against a fresh
 * object. Filters and settings are tested as they are written and results as they are read, with
 * the opposite directions expected to be refused. Result cases embed the same advertisement that
 * the parser cases use, so a change to that constant or to the parsing rules shows up in both
 * places.
 */
#include <android/bluetooth/BluetoothUuid.h>
#include <android/bluetooth/le/ScanFilter.h>
#include <android/bluetooth/le/ScanRecord.h>
#include <android/bluetooth/le/ScanResult.h>
#include <android/bluetooth/le/ScanSettings.h>

#include <android/log.h>
#include <gtest/gtest.h>
#include <logcapture/LogCapture.h>

#include <cstring>
#include <functional>
#include <map>

#include "TestSupport.h"

using android::Parcel;
using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothUuid;
using android::bluetooth::le::ScanFilter;
using android::bluetooth::le::ScanRecord;
using android::bluetooth::le::ScanResult;
using android::bluetooth::le::ScanSettings;
using android::os::ParcelUuid;
using com::talvane::quillet::interfaces::ParcelByteArray;
using kiro::testing::LogCapture;
using Bytes = std::vector<uint8_t>;

namespace {

// Passes the low byte first, the order in which UUIDs stand in advertising data: uuid16(0x180D)
// parses {0x0D, 0x18}.
ParcelUuid uuid16(uint16_t value) {
    return BluetoothUuid::parseUuidFrom(
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Two structures, each a length byte, a type byte and a value, where the length counts the type
// but not itself. 02 01 06 carries flags 6, and 03 03 0D 18 lists the UUID 0x180D. The padding
// case relies on the total of 7 bytes, and the scan result test on both values.
const Bytes kFlagsAndHeartRate = {0x02, 0x01, 0x06, 0x03, 0x03, 0x0D, 0x18};
const Bytes kIBeaconUuid = {0xE2, 0xC5, 0x6D, 0xB5, 0xDF, 0xFB, 0x48, 0xD2,
                            0xB0, 0x60, 0xD0, 0xF5, 0xA7, 0x10, 0x96, 0xE0};
// Kept in transmission order, so the same bytes go into the raw input and into parseUuidFrom for
// the expected value.
const Bytes kSensorUuid128 = {0x9E, 0xCA, 0xDC, 0x24, 0x0E, 0xE5, 0xA9, 0xE0,
                              0x93, 0xF3, 0xA3, 0xB5, 0x01, 0x00, 0x40, 0x6E};

// One parser input with the record it must produce. The defaults describe a record in which
// nothing was found, so a case sets just the fields its input fills, and a field it leaves alone
// is still checked against its default.
struct ParseCase {
    ParseCase(const char* name, Bytes input) : name(name), input(std::move(input)) {}
    const char* name;
    Bytes input;
    int32_t flags = -1;
    int32_t txPower = ScanRecord::NO_TX_POWER_LEVEL;
    std::string deviceName;
    std::vector<ParcelUuid> uuids;
    std::map<int32_t, Bytes> manufacturer;
    // A list is enough, because the test looks each key up in the record. Keys must be distinct
    // within a case, since the list's size is compared with the size of the record's map.
    std::vector<std::pair<ParcelUuid, Bytes>> serviceData;
    // Zero can't be the default, because it is a real expectation: input that starts with a zero
    // length keeps no bytes.
    size_t keptBytes = SIZE_MAX; // SIZE_MAX: all of the input
};

std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    auto add = [&](ParseCase c) { cases.push_back(std::move(c)); };
    {
        ParseCase c{"flags and a 16-bit service UUID", kFlagsAndHeartRate};
        c.flags = 6;
        c.uuids = {uuid16(0x180D)};
        add(c);
    }
    {
        // The input is 7 + 24 = 31 bytes. The zero at index 7 is read as a length and ends the
        // parse, so the record keeps the 7 bytes before it.
        ParseCase c{"trailing zero padding is cut", concat({kFlagsAndHeartRate, Bytes(24, 0)})};
        c.flags = 6;
        c.uuids = {uuid16(0x180D)};
        c.keptBytes = 7;
        add(c);
    }
    {
        // 0xC5 is 197 unsigned; read as a signed byte it is 197 - 256 = -59.
        ParseCase c{"TX power is signed", {0x02, 0x0A, 0xC5}};
        c.txPower = -59;
        add(c);
    }
    {
        // Both structures have the id bytes 4C 00, low byte first, which is 0x004C or 76. The
        // second value, 02, must not replace the first. Service data follows the opposite rule in
        // the next case, so the two can't share one insertion method.
        ParseCase c{"first manufacturer structure for an id wins",
                    {0x04, 0xFF, 0x4C, 0x00, 0x01, 0x04, 0xFF, 0x4C, 0x00, 0x02}};
        c.manufacturer = {{76, {0x01}}};
        add(c);
    }
    {
        // AA FE is the UUID 0xFEAA in both structures, and the later value 02 overwrites 01.
        ParseCase c{"last service data for a UUID wins",
                    {0x04, 0x16, 0xAA, 0xFE, 0x01, 0x04, 0x16, 0xAA, 0xFE, 0x02}};
        c.serviceData = {{uuid16(0xFEAA), {0x02}}};
        add(c);
    }
    {
        // Length 5 covers the type, two id bytes and two value bytes; the id is stripped from the
        // stored value.
        ParseCase c{"manufacturer data", {0x05, 0xFF, 0x4C, 0x00, 0x01, 0x02}};
        c.manufacturer = {{76, {0x01, 0x02}}};
        add(c);
    }
    {
        ParseCase c{"complete local name", {0x05, 0x09, 'T', 'e', 's', 't'}};
        c.deviceName = "Test";
        add(c);
    }
    {
        // Types 0x08 and 0x09 both fill the one name field. This input has the longer name last,
        // so it shows that order decides but doesn't test a 0x08 structure arriving after a 0x09
        // one.
        ParseCase c{"a later name replaces an earlier one",
                    {0x03, 0x08, 'P', 'o', 0x06, 0x09, 'P', 'o', 'l', 'a', 'r'}};
        c.deviceName = "Polar";
        add(c);
    }
    // Every expectation stays at its default, and the kept bytes are empty like the input.
    add(ParseCase{"empty input", {}});
    {
        // Length 0x1A is 26: one type byte, two id bytes and 23 data bytes (2 + 16 + 5). The final
        // 0xC5 stays part of the manufacturer value, so the record's own TX power remains unset.
        ParseCase c{"iBeacon",
                    concat({{0x02, 0x01, 0x06, 0x1A, 0xFF, 0x4C, 0x00, 0x02, 0x15}, kIBeaconUuid,
                            {0x00, 0x01, 0x00, 0x02, 0xC5}})};
        c.flags = 6;
        c.manufacturer = {
                {0x004C, concat({{0x02, 0x15}, kIBeaconUuid, {0x00, 0x01, 0x00, 0x02, 0xC5}})}};
        add(c);
    }
    {
        // Length 0x0D is 13: the type, two UUID bytes and ten value bytes. The UUID appears twice
        // on purpose, since the list structure fills serviceUuids and the data structure fills
        // serviceData.
        ParseCase c{"Eddystone URL",
                    {0x02, 0x01, 0x06, 0x03, 0x03, 0xAA, 0xFE, 0x0D, 0x16, 0xAA, 0xFE, 0x10, 0xF4,
                     0x03, 'g', 'o', 'o', 'g', 'l', 'e', 0x07}};
        c.flags = 6;
        c.uuids = {uuid16(0xFEAA)};
        c.serviceData = {{uuid16(0xFEAA), {0x10, 0xF4, 0x03, 'g', 'o', 'o', 'g', 'l', 'e', 0x07}}};
        add(c);
    }
    {
        // Length 0x11 is 17, one type byte plus a 16-byte UUID, and so 18 bytes with the length
        // itself. The name structure takes 10 and the flags and TX power 3 each, so 34 of the 37
        // input bytes are kept and the three zeros are dropped.
        ParseCase c{"sensor with a 128-bit UUID, name, TX power and scan-response padding",
                    concat({{0x02, 0x01, 0x06, 0x11, 0x07}, kSensorUuid128,
                            {0x09, 0x09, 'P', 'o', 'l', 'a', 'r', ' ', 'H', '7', 0x02, 0x0A, 0x04,
                             0x00, 0x00, 0x00}})};
        c.flags = 6;
        c.uuids = {BluetoothUuid::parseUuidFrom(kSensorUuid128)};
        c.deviceName = "Polar H7";
        c.txPower = 4;
        c.keptBytes = 3 + 18 + 10 + 3;
        add(c);
    }
    {
        // Type 0x19 fills no field here, but its length must still be honoured: skipping 4 bytes
        // lands on the list. There, length 9 is the type plus two UUIDs of 4 bytes each.
        ParseCase c{"two 32-bit UUIDs after an unknown appearance structure",
                    {0x03, 0x19, 0xC1, 0x03, 0x09, 0x05, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB,
                     0x90}};
        c.uuids = {BluetoothUuid::parseUuidFrom({0x78, 0x56, 0x34, 0x12}),
                   BluetoothUuid::parseUuidFrom({0xEF, 0xCD, 0xAB, 0x90})};
        add(c);
    }
    {
        // The list has three payload bytes, 0D 18 0F. The second UUID borrows the 02 that follows
        // and becomes 0x020F. Parsing still resumes at that 02, because the next structure's place
        // comes from the declared length and not from where the UUID reading stopped; that is how
        // TX power 4 is found.
        ParseCase c{"an odd UUID list length takes a last whole UUID from the next bytes",
                    {0x04, 0x03, 0x0D, 0x18, 0x0F, 0x02, 0x0A, 0x04}};
        c.uuids = {uuid16(0x180D), uuid16(0x020F)};
        c.txPower = 4;
        add(c);
    }
    {
        // The valid flags structure after the zero is never reached, so flags stay at -1.
        ParseCase c{"zero length first: nothing, and no bytes kept", {0x00, 0x02, 0x01, 0x06}};
        c.keptBytes = 0;
        add(c);
    }
    // Structures that run past the end of the data keep only what is really there.
    {
        // Length 0x0A promises nine name characters but two remain. The name is shortened, while
        // the kept bytes are still the whole input.
        ParseCase c{"name longer than the data", {0x02, 0x01, 0x06, 0x0A, 0x09, 'A', 'B'}};
        c.flags = 6;
        c.deviceName = "AB";
        add(c);
    }
    {
        // The last 05 has no type byte after it, so there is nothing to interpret and the flags
        // already read must survive.
        ParseCase c{"lone length byte at the end", {0x02, 0x01, 0x06, 0x05}};
        c.flags = 6;
        add(c);
    }
    {
        // A second flags structure without a value must not overwrite the 6 read from the first.
        ParseCase c{"type byte only", {0x02, 0x01, 0x06, 0x05, 0x01}};
        c.flags = 6;
        add(c);
    }
    // With one of the two id bytes present, no entry may be made, not even under a partial id.
    add(ParseCase{"manufacturer id cut short", {0x03, 0xFF, 0x4C}});
    add(ParseCase{"service data UUID cut short", {0x03, 0x16, 0xAA}});
    {
        // Length 8 promises five value bytes. The id is complete, so the two bytes that exist are
        // stored.
        ParseCase c{"manufacturer value cut short", {0x08, 0xFF, 0x4C, 0x00, 0x01, 0x02}};
        c.manufacturer = {{76, {0x01, 0x02}}};
        add(c);
    }
    {
        // Length 5 promises four payload bytes and three exist. The lone 0F is dropped because no
        // byte follows it in the data, unlike the odd-length case above, where one does.
        ParseCase c{"UUID list cut inside its last UUID", {0x05, 0x03, 0x0D, 0x18, 0x0F}};
        c.uuids = {uuid16(0x180D)};
        add(c);
    }
    // Parentheses matter here: Bytes(8, 0xAB) is eight bytes of 0xAB, half of what the UUID needs,
    // while braces would make a two-byte list.
    add(ParseCase{"128-bit UUID cut short", concat({{0x11, 0x07}, Bytes(8, 0xAB)})});
    return cases;
}

TEST(QuilletScanRecordTest, ParsesAdvertisingDataStructures) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        ScanRecord record = ScanRecord::parseFromBytes(c.input);
        EXPECT_EQ(record.advertiseFlags, c.flags);
        EXPECT_EQ(record.txPowerLevel, c.txPower);
        EXPECT_EQ(record.deviceName, c.deviceName);
        EXPECT_EQ(record.serviceUuids, c.uuids);
        // Equal sizes together with every expected key being found rule out extra entries as well
        // as missing ones.
        EXPECT_EQ(record.manufacturerData.size(), c.manufacturer.size());
        for (const auto& entry : c.manufacturer) {
            auto found = record.manufacturerData.find(entry.first);
            // Must be an ASSERT, since the next line dereferences the iterator. A failure
            // therefore ends the whole test, and later cases don't run.
            ASSERT_NE(found, record.manufacturerData.end()) << entry.first;
            EXPECT_EQ(found->second, entry.second);
        }
        EXPECT_EQ(record.serviceData.size(), c.serviceData.size());
        for (const auto& entry : c.serviceData) {
            auto found = record.serviceData.find(entry.first);
            ASSERT_NE(found, record.serviceData.end());
            EXPECT_EQ(found->second, entry.second);
        }
        // keptBytes must not exceed the input size, because it is added to the input's begin
        // iterator.
        const size_t kept = c.keptBytes == SIZE_MAX ? c.input.size() : c.keptBytes;
        EXPECT_EQ(record.bytes, Bytes(c.input.begin(), c.input.begin() + kept));
    }
}

// Exercises the two parsing helpers directly with limits that a record might declare wrongly.
// extractBytes takes a start and a length and cuts the range at the end of the data; a negative
// start, a start at the end, or a length of zero or less gives an empty result.
TEST(QuilletScanRecordTest, HelpersStayInsideTheData) {
    const Bytes data = {1, 2, 3, 4, 5};
    EXPECT_EQ(ScanRecord::extractBytes(data, 1, 3), (Bytes{2, 3, 4}));
    EXPECT_EQ(ScanRecord::extractBytes(data, 3, 10), (Bytes{4, 5}));
    EXPECT_TRUE(ScanRecord::extractBytes(data, 1, 0).empty());
    EXPECT_TRUE(ScanRecord::extractBytes(data, 1, -4).empty());
    EXPECT_TRUE(ScanRecord::extractBytes(data, 5, 1).empty());
    EXPECT_TRUE(ScanRecord::extractBytes(data, -1, 2).empty());

    std::vector<ParcelUuid> out;
    // Arguments are the start, the byte count and the UUID width. Two UUIDs are read, 01 02 as
    // 0x0201 and 03 04 as 0x0403, and the return value is the position after the last one.
    EXPECT_EQ(ScanRecord::parseServiceUuid(data, 0, 4, 2, out), 4);
    EXPECT_EQ(out, (std::vector<ParcelUuid>{uuid16(0x0201), uuid16(0x0403)}));
    out.clear();
    // Four bytes are asked for from index 3 but two exist, so one UUID comes out and the position
    // stops at 5, the end of the data.
    EXPECT_EQ(ScanRecord::parseServiceUuid(data, 3, 4, 2, out), 5);
    EXPECT_EQ(out, (std::vector<ParcelUuid>{uuid16(0x0504)}));
    // A zero width would never use up the byte count, so the call has to return the start position
    // instead of looping.
    EXPECT_EQ(ScanRecord::parseServiceUuid(data, 0, 4, 0, out), 0) << "a zero width ends at once";
}

// Collections are passed by pointer, and a null pointer stands for an empty one.
TEST(QuilletScanRecordTest, ConstructorCopiesWhatIsGivenAndLeavesTheRestEmpty) {
    ScanRecord::ManufacturerDataMap manufacturer{{76, {1}}};
    std::vector<ParcelUuid> uuids{uuid16(0x180D)};
    ScanRecord full(&uuids, &manufacturer, nullptr, 6, -20, "x", {9});
    EXPECT_EQ(full.serviceUuids, uuids);
    EXPECT_EQ(full.manufacturerData.at(76), Bytes{1});
    EXPECT_TRUE(full.serviceData.empty());
    EXPECT_EQ(full.txPowerLevel, -20);
    ScanRecord empty(nullptr, nullptr, nullptr, -1, 0, "", {});
    EXPECT_TRUE(empty.serviceUuids.empty());
    EXPECT_TRUE(empty.manufacturerData.empty());
}

// Builds the expected bytes with the same primitive writes the peer's reader expects.
struct FilterCase {
    const char* name;
    // Runs on a new filter, while expected writes to a separate parcel; the two parcels must then
    // match byte for byte.
    std::function<void(ScanFilter&)> setUp;
    std::function<void(Parcel&)> expected;
};

void uuidLayout(Parcel& p, int64_t most, int64_t least) {
    quillet_test::writeUuidLayout(&p, most, least);
}

// A present array is a marker of 1, the count twice, then the raw bytes: {0x10, 0x20, 0x30} gives
// 1, 3, 3 and three bytes, which Parcel pads to four. An empty array still writes 1, 0, 0, which
// differs from the single 0 of an absent one.
void byteArrayLayout(Parcel& p, const Bytes& bytes) {
    p.writeInt32(1);
    p.writeInt32(static_cast<int32_t>(bytes.size()));
    p.writeInt32(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) p.write(bytes.data(), bytes.size());
}

std::shared_ptr<ParcelByteArray> array(const Bytes& bytes) {
    return std::make_shared<ParcelByteArray>(bytes);
}

// Fixes the order of a filter's parts: name, address, service UUID, service data UUID,
// manufacturer id, manufacturer data. Except for the id, each part starts with a marker of 1 or 0.
// A mask has its own marker, written just when the value it belongs to is present, so the number
// of trailing zeros differs between cases.
TEST(QuilletScanFilterTest, WireLayouts) {
    auto uuidA = std::make_shared<ParcelUuid>(0x0000180D00001000, 5);
    auto uuidB = std::make_shared<ParcelUuid>(-1, -1);
    const FilterCase cases[] = {
            {"manufacturer id only", [](ScanFilter& f) { f.setManufacturerId(0x004C); },
             [](Parcel& p) {
                 // The id, 76, stands fifth as a plain value without a marker; the last 0 says
                 // there is no manufacturer data.
                 for (int32_t v : {0, 0, 0, 0, 76, 0}) p.writeInt32(v);
             }},
            {"name and address",
             [](ScanFilter& f) {
                 f.setDeviceName("Polar H7");
                 f.setDeviceAddress("C4:7C:8D:6A:3E:01");
             },
             [](Parcel& p) {
                 p.writeInt32(1);
                 p.writeString16(android::String16("Polar H7"));
                 p.writeInt32(1);
                 p.writeString16(android::String16("C4:7C:8D:6A:3E:01"));
                 for (int32_t v : {0, 0, 0, 0}) p.writeInt32(v);
             }},
            {"an empty name still counts as set", [](ScanFilter& f) { f.setDeviceName(""); },
             [](Parcel& p) {
                 p.writeInt32(1);
                 p.writeString16(android::String16(""));
                 for (int32_t v : {0, 0, 0, 0, 0}) p.writeInt32(v);
             }},
            {"service UUID without mask", [&](ScanFilter& f) { f.setServiceUuid(uuidA); },
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(0);
                 p.writeInt32(1);
                 uuidLayout(p, 0x0000180D00001000, 5);
                 // The first zero is the missing mask; the others are the service data UUID, the
                 // manufacturer id and the manufacturer data.
                 for (int32_t v : {0, 0, 0, 0}) p.writeInt32(v);
             }},
            {"service UUID with mask",
             [&](ScanFilter& f) {
                 f.setServiceUuid(uuidA);
                 f.setServiceMask(uuidB);
             },
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(0);
                 p.writeInt32(1);
                 uuidLayout(p, 0x0000180D00001000, 5);
                 p.writeInt32(1);
                 uuidLayout(p, -1, -1);
                 for (int32_t v : {0, 0, 0}) p.writeInt32(v);
             }},
            {"a mask without its UUID is not sent", [&](ScanFilter& f) { f.setServiceMask(uuidB); },
             [](Parcel& p) {
                 // Six zeros are what a filter with nothing set writes, so the reader can't tell
                 // that a mask was given.
                 for (int32_t v : {0, 0, 0, 0, 0, 0}) p.writeInt32(v);
             }},
            {"service data UUID without data", [&](ScanFilter& f) { f.setServiceDataUuid(uuidA); },
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(0);
                 p.writeInt32(0);
                 p.writeInt32(1);
                 uuidLayout(p, 0x0000180D00001000, 5);
                 // One zero for the service data and two for the manufacturer parts. Absent data
                 // has no mask marker of its own.
                 for (int32_t v : {0, 0, 0}) p.writeInt32(v);
             }},
            {"service data and mask carry their counts twice",
             [&](ScanFilter& f) {
                 f.setServiceDataUuid(uuidA);
                 f.setServiceData(array({0x10, 0x20, 0x30}));
                 f.setServiceDataMask(array({0xFF, 0xFF, 0x00}));
             },
             [](Parcel& p) {
                 for (int32_t v : {0, 0, 0, 1}) p.writeInt32(v);
                 uuidLayout(p, 0x0000180D00001000, 5);
                 byteArrayLayout(p, {0x10, 0x20, 0x30});
                 byteArrayLayout(p, {0xFF, 0xFF, 0x00});
                 p.writeInt32(0);
                 p.writeInt32(0);
             }},
            {"service data without its UUID is not sent",
             [&](ScanFilter& f) { f.setServiceData(array({1})); },
             [](Parcel& p) {
                 for (int32_t v : {0, 0, 0, 0, 0, 0}) p.writeInt32(v);
             }},
            {"manufacturer data and mask",
             [&](ScanFilter& f) {
                 f.setManufacturerId(0x004C);
                 f.setManufacturerData(array({0x02, 0x15}));
                 f.setManufacturerDataMask(array({0xFF, 0xFF}));
             },
             [](Parcel& p) {
                 for (int32_t v : {0, 0, 0, 0, 76}) p.writeInt32(v);
                 byteArrayLayout(p, {0x02, 0x15});
                 byteArrayLayout(p, {0xFF, 0xFF});
             }},
            {"manufacturer data without mask",
             [&](ScanFilter& f) { f.setManufacturerData(array({})); },
             [](Parcel& p) {
                 // The fifth zero is the unset manufacturer id, which doesn't stop the data from
                 // being written.
                 for (int32_t v : {0, 0, 0, 0, 0}) p.writeInt32(v);
                 byteArrayLayout(p, {});
                 p.writeInt32(0);
             }},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFilter filter;
        c.setUp(filter);
        Parcel actual;
        ASSERT_STATUS(filter.writeToParcel(&actual), android::OK);
        Parcel expected;
        c.expected(expected);
        // Sizes must match before memcmp, which would otherwise read past the shorter parcel.
        ASSERT_EQ(actual.dataSize(), expected.dataSize());
        EXPECT_EQ(memcmp(actual.data(), expected.data(), actual.dataSize()), 0);
    }
}

TEST(QuilletScanFilterTest, LogsEachPartItWritesAndCopiesShareValues) {
    ScanFilter filter;
    filter.setDeviceName("n");
    filter.setDeviceAddress("a");
    filter.setServiceUuid(std::make_shared<ParcelUuid>(1, 1));
    filter.setServiceMask(std::make_shared<ParcelUuid>(2, 2));
    filter.setServiceDataUuid(std::make_shared<ParcelUuid>(3, 3));
    auto data = array({1});
    filter.setServiceData(data);
    filter.setServiceDataMask(array({1}));
    filter.setManufacturerData(array({1}));
    // Copied before the array is changed below, so a deep copy would keep the old byte and fail
    // the comparison.
    ScanFilter copy = filter;

    // Starts after the setters, so the captured lines come from the write alone. The list is
    // compared exactly and in order, and the manufacturer data set above adds no line to it.
    LogCapture log;
    Parcel parcel;
    ASSERT_STATUS(filter.writeToParcel(&parcel), android::OK);
    std::vector<std::string> debugLines;
    for (const auto& line : log.linesWithTag("ScanFilter")) {
        EXPECT_EQ(line.priority, ANDROID_LOG_DEBUG);
        debugLines.push_back(line.text);
    }
    EXPECT_EQ(debugLines, (std::vector<std::string>{
                                  "writeToParcel", "writingDeviceName", "writingDeviceAddress",
                                  "writingServiceUuid", "writingServiceUuidMask",
                                  "writingDataUuid", "writingServiceData",
                                  "writingServiceDataMask"}));

    // The filter shares the caller's byte array, and so does its copy.
    *data = ParcelByteArray({0x42});
    Parcel fromCopy;
    ASSERT_STATUS(copy.writeToParcel(&fromCopy), android::OK);
    Parcel fromOriginal;
    ASSERT_STATUS(filter.writeToParcel(&fromOriginal), android::OK);
    ASSERT_EQ(fromCopy.dataSize(), fromOriginal.dataSize());
    EXPECT_EQ(memcmp(fromCopy.data(), fromOriginal.data(), fromCopy.dataSize()), 0);
    // parcel was written before the change and serves as the earlier state. The array had one byte
    // then and has one now, so the difference is expected in the content, 0x01 against 0x42; the
    // size check guards memcmp.
    const bool unchanged = parcel.dataSize() == fromOriginal.dataSize() &&
                           memcmp(parcel.data(), fromOriginal.data(), parcel.dataSize()) == 0;
    EXPECT_FALSE(unchanged) << "the caller's change shows through the shared value";
}

// The six values all differ, so swapped fields would show. 5000000000 doesn't fit in 32 bits,
// which exposes a delay written with the wrong width, and atEnd rules out anything extra.
TEST(QuilletScanSettingsTest, WritesItsSixValuesInOrder) {
    Parcel parcel;
    ASSERT_STATUS(ScanSettings(2, 1, 0, 5000000000LL, -3, 7).writeToParcel(&parcel), android::OK);
    quillet_test::ParcelReader r(parcel);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.i64(), 5000000000LL);
    EXPECT_EQ(r.i32(), -3);
    EXPECT_EQ(r.i32(), 7);
    EXPECT_TRUE(r.atEnd());
}

TEST(QuilletScanRecordsTest, OneWayRecordsRefuseTheOtherDirection) {
    LogCapture log;
    Parcel parcel;
    // Gives the readers a value they could take, so the refusal can't be mistaken for a lack of
    // data.
    parcel.writeInt32(0);
    parcel.setDataPosition(0);
    ScanFilter filter;
    EXPECT_STATUS(filter.readFromParcel(&parcel), android::INVALID_OPERATION);
    ScanSettings settings(0, 0, 0, 0, 0, 0);
    EXPECT_STATUS(settings.readFromParcel(&parcel), android::INVALID_OPERATION);
    Parcel out;
    EXPECT_STATUS(ScanResult().writeToParcel(&out), android::INVALID_OPERATION);
    // The refusal must come before the first write, leaving the parcel empty.
    EXPECT_EQ(out.dataSize(), 0u);
    for (const char* tag : {"ScanFilter", "ScanSettings"}) {
        EXPECT_TRUE(log.contains(tag, "readFromParcel:unsupportedOperation", ANDROID_LOG_ERROR));
    }
    EXPECT_TRUE(log.contains("ScanResult", "writeToParcel:unsupportedOperation",
                             ANDROID_LOG_ERROR));
}

// One incoming parcel with the state the result must have afterwards. The fields are compared even
// when the status is an error.
struct ResultCase {
    const char* name;
    std::function<void(Parcel&)> write;
    android::status_t status;
    const char* address; // null: no device
    const Bytes* advertisement; // null: no record
    int32_t rssi;
    int64_t timestamp;
};

TEST(QuilletScanResultTest, ReadsMarkersRecordsAndValues) {
    // Static storage lets the lambdas use it without a capture and keeps the address stored in the
    // table valid.
    static const Bytes kAdvertisement = kFlagsAndHeartRate;
    const ResultCase cases[] = {
            {"no device, no record",
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(0);
                 p.writeInt32(-61);
                 p.writeInt64(123456789);
             },
             android::OK, nullptr, nullptr, -61, 123456789},
            {"device and advertisement",
             [](Parcel& p) {
                 p.writeInt32(1);
                 p.writeString16(android::String16("C4:7C:8D:6A:3E:01"));
                 p.writeInt32(1);
                 ParcelByteArray(kAdvertisement).writeToParcel(&p);
                 p.writeInt32(-70);
                 p.writeInt64(-1);
             },
             android::OK, "C4:7C:8D:6A:3E:01", &kAdvertisement, -70, -1},
            {"record without device",
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(1);
                 ParcelByteArray(kAdvertisement).writeToParcel(&p);
                 p.writeInt32(1);
                 p.writeInt64(2);
             },
             android::OK, nullptr, &kAdvertisement, 1, 2},
            {"parcel ends before the timestamp",
             [](Parcel& p) {
                 p.writeInt32(0);
                 p.writeInt32(0);
                 // The timestamp is left out, so reading fails there. The rssi read just before
                 // stays at -5 and the timestamp keeps its initial 0.
                 p.writeInt32(-5);
             },
             android::NOT_ENOUGH_DATA, nullptr, nullptr, -5, 0},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel;
        c.write(parcel);
        // Writing leaves the position at the end, so reading needs a rewind.
        parcel.setDataPosition(0);
        // Has to be new for each case: a zero marker doesn't clear a device or record already
        // held, and a reused result would break the null expectations.
        ScanResult result;
        EXPECT_STATUS(result.readFromParcel(&parcel), c.status);
        if (c.address == nullptr) {
            EXPECT_EQ(result.getDevice(), nullptr);
        } else {
            ASSERT_NE(result.getDevice(), nullptr);
            EXPECT_EQ(result.getDevice()->address, c.address);
        }
        if (c.advertisement == nullptr) {
            EXPECT_EQ(result.getScanRecord(), nullptr);
        } else {
            ASSERT_NE(result.getScanRecord(), nullptr);
            EXPECT_EQ(result.getScanRecord()->bytes, *c.advertisement);
            EXPECT_EQ(result.getScanRecord()->advertiseFlags, 6);
            EXPECT_EQ(result.getScanRecord()->serviceUuids,
                      std::vector<ParcelUuid>{uuid16(0x180D)});
        }
        EXPECT_EQ(result.getRssi(), c.rssi);
        EXPECT_EQ(result.getTimestampNanos(), c.timestamp);
        // A successful read must use up the whole parcel, or whatever follows it would be read
        // from the wrong place.
        if (c.status == android::OK) {
            EXPECT_EQ(parcel.dataAvail(), 0u);
        }
    }
}

// A marker of 0 leaves the held device and record alone, while the plain values are overwritten:
// rssi goes from 1 to 3. Comparing the shared pointers proves that the same objects remain, not
// equal replacements. A null parcel is reported as BAD_VALUE.
TEST(QuilletScanResultTest, ZeroMarkersKeepWhatTheResultHeld) {
    auto device = std::make_shared<BluetoothDevice>("AA");
    auto record = std::make_shared<ScanRecord>();
    ScanResult result(device, record, 1, 2);
    Parcel parcel;
    for (int32_t v : {0, 0, 3}) parcel.writeInt32(v);
    parcel.writeInt64(4);
    parcel.setDataPosition(0);
    ASSERT_STATUS(result.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(result.getDevice(), device);
    EXPECT_EQ(result.getScanRecord(), record);
    EXPECT_EQ(result.getRssi(), 3);
    EXPECT_STATUS(result.readFromParcel(nullptr), android::BAD_VALUE);
}

} // namespace
