/*
 * Pins down how the GATT records and the byte-array record behave as text, as parcel bytes and as
 * objects read back from a parcel. Most tests write a record or a handmade run of integers into a
 * parcel, rewind it and read it into another object, because the read starts at the parcel's
 * current position. Field order, list counts and presence markers are checked value by value, so a
 * change in the layout shows up here and not only at a peer. The remaining tests cover what
 * survives a failed read, which fields are left off the wire and whether copies stay independent.
 */
#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattIncludedService.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

#include <android/log.h>
#include <gtest/gtest.h>
#include <logcapture/LogCapture.h>

#include <memory>

#include "TestSupport.h"

using android::Parcel;
using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattIncludedService;
using android::bluetooth::BluetoothGattService;
using android::os::ParcelUuid;
using com::talvane::quillet::interfaces::ParcelByteArray;
using kiro::testing::LogCapture;
using quillet_test::ParcelReader;

namespace {

// Makes a new shared object per call, so two records hold the same UUID object only when one was
// copied from the other.
std::shared_ptr<ParcelUuid> uuid(int64_t most, int64_t least) {
    return std::make_shared<ParcelUuid>(most, least);
}

// A heart-rate service: measurement (notify, with its configuration descriptor) and the
// control point (write), the shape the proxy service reports for real sensors.
BluetoothGattService heartRateService() {
    // The numbers after the UUID are the instance id, 40, and the service type, 0.
    BluetoothGattService service(uuid(0x0000180D00001000, 1), 40, 0);
    // Instance 42, properties 0x10, permissions 0. The low UUID halves run from 1 to 5 across this
    // service, so a mixed-up UUID would not compare equal.
    BluetoothGattCharacteristic measurement(uuid(0x00002A3700001000, 2), 42, 0x10, 0);
    measurement.descriptors.emplace_back(uuid(0x0000290200001000, 3), 43, 0x11);
    BluetoothGattCharacteristic control(uuid(0x00002A3900001000, 4), 45, 0x08, 0x10);
    control.descriptors.emplace_back(uuid(0x0000290100001000, 5), 46, 0x01);
    // The braces copy both characteristics into the list, so their descriptors have to be added
    // before this line.
    service.characteristics = {measurement, control};
    return service;
}

// A byte takes six characters: 0x, two upper-case hex digits and two spaces. The spaces also
// follow the last byte, so two bytes give 2 * 6 plus the two braces, 14 in all.
TEST(QuilletParcelByteArrayTest, TextFormShowsEveryByteWithTwoSpaces) {
    EXPECT_EQ(ParcelByteArray().toString(), "{}");
    const std::string text = ParcelByteArray({0x01, 0xAB}).toString();
    EXPECT_EQ(text, "{0x01  0xAB  }");
    EXPECT_EQ(text.size(), 14u);
    EXPECT_EQ(ParcelByteArray({0x00, 0xFF, 0x7F}).toString(), "{0x00  0xFF  0x7F  }");
}

// The sizes cover an empty array, lengths just below, at and just above a four-byte boundary, and
// a longer odd one.
TEST(QuilletParcelByteArrayTest, RoundTripsWithPaddingAndEndsWhereTheWriteEnded) {
    for (size_t size : {0u, 1u, 3u, 4u, 5u, 31u}) {
        std::vector<uint8_t> bytes;
        // The values count up from 0xA0, reaching 0xBE at size 31, so a shifted or dropped byte
        // changes the comparison.
        for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
        Parcel parcel;
        ASSERT_STATUS(ParcelByteArray(bytes).writeToParcel(&parcel), android::OK);
        // A marker straight after the array: it reads back correctly only if the read also skips
        // the padding.
        parcel.writeInt32(0x5EA1);
        // Count word, bytes rounded up to a multiple of four, then the marker. Size 5 gives 4 + 8
        // + 4 = 16, size 0 gives 4 + 0 + 4 = 8.
        EXPECT_EQ(parcel.dataSize(), 4 + (size + 3) / 4 * 4 + 4) << size;
        parcel.setDataPosition(0);
        // Starts with one old byte so that reading an empty array has to clear it, not merely add
        // nothing.
        ParcelByteArray read({0x99});
        ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
        EXPECT_EQ(read.getBytes(), bytes);
        EXPECT_EQ(read.getSize(), static_cast<int32_t>(size));
        EXPECT_EQ(parcel.readInt32(), 0x5EA1) << "read must end where the write ended";
    }
}

// A refused count must leave the array as it was: the read may replace the old bytes only once the
// count has been checked against the data present.
TEST(QuilletParcelByteArrayTest, BadCountsAreRefusedAndKeepTheOldBytes) {
    struct Case {
        const char* name;
        int32_t count;
        size_t bytesPresent;
    };
    // The count is the number written to the parcel and bytesPresent is what really follows it;
    // the two differ on purpose.
    const Case cases[] = {
            {"negative", -1, 8},
            {"larger than the data left", 9, 8},
            // Six bytes are there, but their block is padded to eight.
            {"padded block cut short", 6, 6},
    };
    for (const Case& c : cases) {
        Parcel parcel;
        parcel.writeInt32(c.count);
        std::vector<uint8_t> raw(c.bytesPresent, 0x55);
        parcel.write(raw.data(), raw.size());
        // Parcel::write pads its block to four bytes, so six raw bytes occupy eight. Cutting the
        // size back to 4 + 6 = 10 removes that padding and makes the third case short by two
        // bytes.
        parcel.setDataSize(4 + c.bytesPresent);
        parcel.setDataPosition(0);
        ParcelByteArray array({0x01, 0x02});
        EXPECT_STATUS(array.readFromParcel(&parcel), android::BAD_VALUE) << c.name;
        EXPECT_EQ(array.getBytes(), (std::vector<uint8_t>{0x01, 0x02})) << c.name;
    }
    ParcelByteArray array;
    EXPECT_STATUS(array.readFromParcel(nullptr), android::BAD_VALUE);
}

// Bit 0x04 in the properties selects write type 1, even when 0x08 is set as well, as in 0x0C.
// Without it the type is 2, including when no property is set at all.
TEST(QuilletGattRecordsTest, CharacteristicConstructorPicksWriteTypeFromProperties) {
    struct Case {
        int32_t properties;
        int32_t writeType;
    };
    for (const Case& c : {Case{0x0C, 1}, Case{0x04, 1}, Case{0x08, 2}, Case{0x00, 2}}) {
        BluetoothGattCharacteristic characteristic(uuid(1, 2), 7, c.properties, 0);
        EXPECT_EQ(characteristic.writeType, c.writeType) << c.properties;
        EXPECT_EQ(characteristic.keySize, 16);
        // A newly built characteristic has no owner and no value; the owner link appears when a
        // service is read from a parcel.
        EXPECT_EQ(characteristic.service, nullptr);
        EXPECT_EQ(characteristic.value, nullptr);
        EXPECT_TRUE(characteristic.descriptors.empty());
    }
}

// These are 16-bit configuration values sent low byte first, so 1 becomes {1, 0} and 2 becomes {2,
// 0}.
TEST(QuilletGattRecordsTest, DescriptorConstantsAreTheConfigurationValues) {
    EXPECT_EQ(BluetoothGattDescriptor::ENABLE_NOTIFICATION_VALUE, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(BluetoothGattDescriptor::ENABLE_INDICATION_VALUE, (std::vector<uint8_t>{2, 0}));
    EXPECT_EQ(BluetoothGattDescriptor::DISABLE_NOTIFICATION_VALUE, (std::vector<uint8_t>{0, 0}));
}

TEST(QuilletGattRecordsTest, TextForms) {
    // Both halves print as 0x and sixteen hex digits with leading zeros, joined by a dash.
    const std::string uuidText = "0x0000180D00001000-0x0000000000000001";
    // Properties print in decimal, so 0x12 appears as 18. Bit 0x04 is not in 0x12, hence
    // writeType=2 in the text.
    BluetoothGattCharacteristic characteristic(uuid(0x0000180D00001000, 1), 3, 0x12, -1);
    EXPECT_EQ(characteristic.toString(),
              "characteristicUUID=" + uuidText +
                      ", instance=3, properties=18, permissions=-1, writeType=2");
    // The value part is added to the text only once a value is set; the text above, without one,
    // ends at the write type.
    characteristic.value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{0x64});
    EXPECT_EQ(characteristic.toString(),
              "characteristicUUID=" + uuidText +
                      ", instance=3, properties=18, permissions=-1, writeType=2, "
                      "value={0x64  }");

    BluetoothGattDescriptor descriptor(uuid(0x0000180D00001000, 1), 9, 0x10);
    EXPECT_EQ(descriptor.toString(), "descriptorUUID=" + uuidText + ", instance=9, permissions=16");
    // An empty value still counts as set and prints as {}, unlike a null one, which leaves the
    // whole part out.
    descriptor.value = std::make_shared<ParcelByteArray>();
    EXPECT_EQ(descriptor.toString(),
              "descriptorUUID=" + uuidText + ", instance=9, permissions=16, value={}");

    BluetoothGattService service(uuid(0x0000180D00001000, 1), 40, 0);
    service.device.address = "C4:7C:8D:6A:3E:01";
    EXPECT_EQ(service.toString(), "serviceUUID=" + uuidText +
                                          ", bluetoothDevice=C4:7C:8D:6A:3E:01, instanceId=40, "
                                          "serviceType=0, advertisePreferred=0");
    // The flag prints as a digit, 0 or 1, not as a word.
    service.advertisePreferred = true;
    EXPECT_NE(service.toString().find("advertisePreferred=1"), std::string::npos);
}

// Spells out the layout field by field, since a round trip alone would still pass if the writer
// and the reader changed together.
TEST(QuilletGattRecordsTest, ServiceWireLayoutCarriesNeitherDeviceNorValues) {
    BluetoothGattService service = heartRateService();
    // The address, the flag below and the value of the first characteristic are set only to show
    // that they do not reach the parcel.
    service.device.address = "C4:7C:8D:6A:3E:01";
    service.advertisePreferred = true;
    service.characteristics[0].value = std::make_shared<ParcelByteArray>(std::vector<uint8_t>{9});
    BluetoothGattService included(uuid(0x0000180F00001000, 6), 50, 1);
    // Gives the included service a characteristic of its own, which must not be written either.
    included.characteristics.emplace_back(uuid(1, 1), 51, 0x02, 0);
    service.includedServices = {included};

    Parcel parcel;
    ASSERT_STATUS(service.writeToParcel(&parcel), android::OK);
    ParcelReader r(parcel);
    // A UUID is written as its class name followed by the high and low 64-bit halves. The outer
    // service has no presence marker in front of it; list elements do.
    EXPECT_EQ(r.str(), "android.os.ParcelUuid");
    EXPECT_EQ(r.i64(), 0x0000180D00001000);
    EXPECT_EQ(r.i64(), 1);
    EXPECT_EQ(r.i32(), 40); // instanceId
    EXPECT_EQ(r.i32(), 0);  // serviceType
    EXPECT_EQ(r.i32(), 2);  // characteristics
    // One characteristic together with its single descriptor, in the order the fields are written.
    struct Expected {
        int64_t most;
        int32_t instance, properties, permissions, writeType;
        int64_t descMost;
        int32_t descInstance, descPermissions;
    };
    // Both write types are 2, because neither 0x10 nor 0x08 contains bit 0x04.
    const Expected expected[] = {
            {0x00002A3700001000, 42, 0x10, 0, 2, 0x0000290200001000, 43, 0x11},
            {0x00002A3900001000, 45, 0x08, 0x10, 2, 0x0000290100001000, 46, 1}};
    for (const Expected& e : expected) {
        EXPECT_EQ(r.i32(), 1); // presence
        EXPECT_EQ(r.str(), "android.os.ParcelUuid");
        EXPECT_EQ(r.i64(), e.most);
        // Reads past the low half without comparing it; the high half already tells the entries
        // apart.
        r.i64();
        EXPECT_EQ(r.i32(), e.instance);
        EXPECT_EQ(r.i32(), e.properties);
        EXPECT_EQ(r.i32(), e.permissions);
        EXPECT_EQ(r.i32(), 16); // keySize
        EXPECT_EQ(r.i32(), e.writeType);
        EXPECT_EQ(r.i32(), 1); // descriptors
        // Presence marker of the one descriptor, after the list count just read.
        EXPECT_EQ(r.i32(), 1);
        EXPECT_EQ(r.str(), "android.os.ParcelUuid");
        EXPECT_EQ(r.i64(), e.descMost);
        r.i64();
        EXPECT_EQ(r.i32(), e.descInstance);
        EXPECT_EQ(r.i32(), e.descPermissions);
    }
    EXPECT_EQ(r.i32(), 1); // included services: identity only
    // Presence marker again, followed by UUID, instance id and service type, and nothing more for
    // this entry.
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.str(), "android.os.ParcelUuid");
    EXPECT_EQ(r.i64(), 0x0000180F00001000);
    EXPECT_EQ(r.i64(), 6);
    EXPECT_EQ(r.i32(), 50);
    EXPECT_EQ(r.i32(), 1);
    // Reaching the end here is what proves that the address, the flag, the value and the inner
    // characteristic were left out.
    EXPECT_TRUE(r.atEnd());
}

TEST(QuilletGattRecordsTest, ReadingAServiceLinksEveryCharacteristicAndDescriptorToItsOwner) {
    // Has to exist before the read, so that the log line written during it is caught.
    LogCapture log;
    Parcel parcel;
    ASSERT_STATUS(heartRateService().writeToParcel(&parcel), android::OK);
    parcel.setDataPosition(0);
    // The owner links checked below are plain addresses of this object and of elements in its
    // lists, so they hold only while those stay where they are.
    BluetoothGattService read;
    ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
    // The whole parcel must be used up, or a record following this one would be read from the
    // wrong place.
    EXPECT_EQ(parcel.dataAvail(), 0u);
    EXPECT_EQ(log.count("BluetoothGattService", "readFromParcel", ANDROID_LOG_DEBUG), 1u);

    EXPECT_EQ(*read.uuid, ParcelUuid(0x0000180D00001000, 1));
    EXPECT_EQ(read.instanceId, 40);
    ASSERT_EQ(read.characteristics.size(), 2u);
    for (const BluetoothGattCharacteristic& characteristic : read.characteristics) {
        EXPECT_EQ(characteristic.service, &read);
        ASSERT_EQ(characteristic.descriptors.size(), 1u);
        EXPECT_EQ(characteristic.descriptors[0].characteristic, &characteristic);
        // Values are not on the wire, so the reader gets null rather than an empty array.
        EXPECT_EQ(characteristic.value, nullptr);
    }
    EXPECT_EQ(*read.characteristics[1].uuid, ParcelUuid(0x00002A3900001000, 4));
    EXPECT_EQ(read.characteristics[1].permissions, 0x10);
    EXPECT_EQ(read.characteristics[1].descriptors[0].instance, 46);
}

// An included service travels as UUID, instance id and service type. The address and
// characteristic given to the battery service here must therefore be gone after the read.
TEST(QuilletGattRecordsTest, IncludedServicesComeBackAsBareServicesAndAreNotDuplicatedOnReread) {
    BluetoothGattService service(uuid(0x1812, 0), 1, 0);
    BluetoothGattService battery(uuid(0x180F, 0), 2, 1);
    battery.device.address = "AA:BB";
    battery.characteristics.emplace_back(uuid(0x2A19, 0), 3, 0x12, 0);
    service.includedServices = {battery, BluetoothGattService(uuid(0x180A, 0), 4, 1)};
    Parcel parcel;
    ASSERT_STATUS(service.writeToParcel(&parcel), android::OK);

    BluetoothGattService read;
    // The second pass reads into the same object. A read that appended to the old list would give
    // four entries instead of two.
    for (int pass = 0; pass < 2; ++pass) {
        parcel.setDataPosition(0);
        ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
        ASSERT_EQ(read.includedServices.size(), 2u) << "pass " << pass;
    }
    EXPECT_EQ(*read.includedServices[0].uuid, ParcelUuid(0x180F, 0));
    EXPECT_EQ(read.includedServices[0].instanceId, 2);
    EXPECT_EQ(read.includedServices[0].serviceType, 1);
    EXPECT_EQ(read.includedServices[0].device.address, "");
    EXPECT_TRUE(read.includedServices[0].characteristics.empty());
    EXPECT_EQ(*read.includedServices[1].uuid, ParcelUuid(0x180A, 0));
}

// Copies of a record share one UUID object, so a read has to point the copy at a new UUID. Writing
// through the shared pointer would change the source as well.
TEST(QuilletGattRecordsTest, ReadingIntoACopyLeavesTheSourceUuidAlone) {
    Parcel parcel;
    ASSERT_STATUS(heartRateService().writeToParcel(&parcel), android::OK);

    const BluetoothGattService sourceService(uuid(5, 5), 0, 0);
    BluetoothGattService serviceCopy = sourceService;
    // Confirms the sharing first; if copies had their own UUIDs, the checks below would pass
    // without proving anything.
    ASSERT_EQ(serviceCopy.uuid, sourceService.uuid) << "copies share the UUID";
    parcel.setDataPosition(0);
    ASSERT_STATUS(serviceCopy.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(*sourceService.uuid, ParcelUuid(5, 5));
    EXPECT_EQ(*serviceCopy.uuid, ParcelUuid(0x0000180D00001000, 1));

    // The same check for a characteristic written on its own, outside any service.
    Parcel characteristicParcel;
    ASSERT_STATUS(heartRateService().characteristics[0].writeToParcel(&characteristicParcel),
                  android::OK);
    const BluetoothGattCharacteristic sourceCharacteristic(uuid(6, 6), 0, 0, 0);
    BluetoothGattCharacteristic characteristicCopy = sourceCharacteristic;
    characteristicParcel.setDataPosition(0);
    ASSERT_STATUS(characteristicCopy.readFromParcel(&characteristicParcel), android::OK);
    EXPECT_EQ(*sourceCharacteristic.uuid, ParcelUuid(6, 6));
    EXPECT_EQ(*characteristicCopy.uuid, ParcelUuid(0x00002A3700001000, 2));

    Parcel descriptorParcel;
    ASSERT_STATUS(BluetoothGattDescriptor(uuid(8, 8), 1, 1).writeToParcel(&descriptorParcel),
                  android::OK);
    // And for a descriptor, the innermost record.
    const BluetoothGattDescriptor sourceDescriptor(uuid(7, 7), 0, 0);
    BluetoothGattDescriptor descriptorCopy = sourceDescriptor;
    descriptorParcel.setDataPosition(0);
    ASSERT_STATUS(descriptorCopy.readFromParcel(&descriptorParcel), android::OK);
    EXPECT_EQ(*sourceDescriptor.uuid, ParcelUuid(7, 7));
    EXPECT_EQ(*descriptorCopy.uuid, ParcelUuid(8, 8));
}

TEST(QuilletGattRecordsTest, ListErrorsStopTheReadWithTheirStatus) {
    struct Case {
        const char* name;
        std::vector<int32_t> tail; // after the service's UUID layout, instanceId and serviceType
        android::status_t expected;
    };
    // The tail begins with the characteristic count. {1, 0} announces one element and then marks
    // it absent, while {0, -1} is an empty characteristic list followed by a bad count for the
    // included services.
    const Case cases[] = {
            {"negative count", {-1}, android::UNEXPECTED_NULL},
            {"count larger than the parcel", {0x7FFFFFFF, 1}, android::NO_MEMORY},
            {"element marker 0", {1, 0}, android::UNEXPECTED_NULL},
            {"included list negative", {0, -1}, android::UNEXPECTED_NULL},
    };
    for (const Case& c : cases) {
        Parcel parcel;
        quillet_test::writeUuidLayout(&parcel, 1, 2);
        // Instance id 3 and service type 4, both valid, so the failure can come only from the
        // tail.
        parcel.writeInt32(3);
        parcel.writeInt32(4);
        for (int32_t value : c.tail) parcel.writeInt32(value);
        parcel.setDataPosition(0);
        BluetoothGattService service;
        EXPECT_STATUS(service.readFromParcel(&parcel), c.expected) << c.name;
        // A service is not rolled back on failure, unlike the byte array: after an error it may be
        // partly filled, and callers have to go by the status.
        EXPECT_EQ(service.instanceId, 3) << "what was read before stays: " << c.name;
    }
}

TEST(QuilletGattRecordsTest, EveryReadWithoutAParcelIsBadValue) {
    // Given an address so that the last check can show that the refused read left it alone.
    BluetoothDevice device("A");
    BluetoothGattDescriptor descriptor;
    BluetoothGattCharacteristic characteristic;
    BluetoothGattIncludedService included;
    BluetoothGattService service;
    EXPECT_STATUS(device.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_STATUS(descriptor.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_STATUS(characteristic.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_STATUS(included.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_STATUS(service.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_EQ(device.address, "A");
}

TEST(QuilletGattRecordsTest, DeviceAddressIsCutAtTheFirstNulAndKeptOnAFailedRead) {
    Parcel parcel;
    const char16_t text[] = {u'A', u'B', 0, u'C'};
    // The explicit length of 4 keeps the NUL and the C in the string that is written; the cut to
    // AB happens on the reading side.
    parcel.writeString16(android::String16(text, 4));
    parcel.setDataPosition(0);
    BluetoothDevice device(&parcel);
    EXPECT_EQ(device.address, "AB");

    Parcel empty;
    BluetoothDevice kept("C4:7C:8D:6A:3E:01");
    // Only asks for some error, as the exact status for an empty parcel is not part of what is
    // tested.
    EXPECT_NE(kept.readFromParcel(&empty), android::OK);
    EXPECT_EQ(kept.address, "C4:7C:8D:6A:3E:01");

    Parcel roundTrip;
    ASSERT_STATUS(BluetoothDevice("C4:7C:8D:6A:3E:01").writeToParcel(&roundTrip), android::OK);
    roundTrip.setDataPosition(0);
    EXPECT_EQ(BluetoothDevice(&roundTrip).address, "C4:7C:8D:6A:3E:01");
}

} // namespace
