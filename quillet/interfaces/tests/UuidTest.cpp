/*
 * Pins how UUIDs are built, compared, hashed, printed, parsed and sent, with each value checked as
 * two signed 64-bit halves. The parsing tests run tables of inputs: text goes through
 * ParcelUuid::fromString and raw bytes through BluetoothUuid::parseUuidFrom, and the results are
 * compared with the expected halves and with the error lines a LogCapture took. Input that cannot
 * be parsed must give the nil UUID and one error line. The parcel tests check the field order,
 * rewind before reading back, and pin what a failed read leaves in the object.
 */
#include <android/bluetooth/BluetoothUuid.h>
#include <android/os/ParcelUuid.h>

#include <android/log.h>
#include <gtest/gtest.h>
#include <logcapture/LogCapture.h>

#include <unordered_set>

#include "TestSupport.h"

using android::bluetooth::BluetoothUuid;
using android::os::ParcelUuid;
using android::os::ParcelUuidHasher;
using kiro::testing::LogCapture;
using quillet_test::ParcelReader;

namespace {

constexpr int64_t kBaseMost = 0x0000000000001000;
// The top bit is set, so the literal is unsigned and cast; as int64_t the value is negative.
constexpr int64_t kBaseLeast = static_cast<int64_t>(0x800000805F9B34FBULL);

TEST(QuilletParcelUuidTest, BaseUuidIsBuiltAtLoadAndShownInDisplayForm) {
    EXPECT_EQ(BluetoothUuid::BASE_UUID.getMostSignificantBits(), kBaseMost);
    EXPECT_EQ(BluetoothUuid::BASE_UUID.getLeastSignificantBits(), kBaseLeast);
    const std::string text = BluetoothUuid::BASE_UUID.toString();
    // The display form is the two halves in hex, not the hyphenated text fromString takes: 18
    // characters, a hyphen and 18 more make 37.
    EXPECT_EQ(text, "0x0000000000001000-0x800000805F9B34FB");
    EXPECT_EQ(text.size(), 37u);
}

TEST(QuilletParcelUuidTest, EqualityAndHashUseBothHalves) {
    EXPECT_EQ(ParcelUuid(1, 2), ParcelUuid(1, 2));
    EXPECT_NE(ParcelUuid(1, 2), ParcelUuid(2, 1));
    EXPECT_EQ(ParcelUuid(), ParcelUuid(0, 0));
    ParcelUuidHasher hash;
    // The expected hash is the XOR of the low 32 bits of each half, here 0x1D3B5977; the
    // 0xAAAAAAAA above them must leave no trace.
    EXPECT_EQ(hash(ParcelUuid(static_cast<int64_t>(0xAAAAAAAA12345678ULL), 0x0F0F0F0F)),
              static_cast<size_t>(0x12345678 ^ 0x0F0F0F0F));
    // XOR ignores order, so (1, 2) and (2, 1) both come to 3 and equality has to keep them apart.
    // The repeated (1, 2) is dropped, which leaves two entries.
    std::unordered_set<ParcelUuid, ParcelUuidHasher> table{ParcelUuid(1, 2), ParcelUuid(1, 2),
                                                           ParcelUuid(2, 1)};
    EXPECT_EQ(table.size(), 2u);
}

// One input and the halves it must give; a rejected input expects 0 in both.
struct FromStringCase {
    const char* text;
    int64_t most;
    int64_t least;
    const char* error; // expected error line, or null
};

TEST(QuilletParcelUuidTest, FromStringParsesOrLogsAndGivesNil) {
    // Five hex pieces are shifted by 32, 16 and 0 into the upper half and by 48 and 0 into the
    // lower, so "1-2-3-4-5" gives 0x0000000100020003 and 0x0004000000000005. A fourth piece of
    // 10000 shifted by 48 lands on bit 64 and is lost.
    const FromStringCase cases[] = {
        FromStringCase{"00000000-0000-1000-8000-00805F9B34FB", kBaseMost, kBaseLeast,
                       nullptr},
        FromStringCase{"00000000-0000-1000-8000-00805f9b34fb", kBaseMost, kBaseLeast,
                       nullptr},
        FromStringCase{"0000180d-0000-1000-8000-00805f9b34fb", 0x0000180D00001000,
                       kBaseLeast, nullptr},
        // Empty pieces from leading, trailing and doubled hyphens are skipped.
        FromStringCase{"-00000000--0000-1000-8000-00805F9B34FB-", kBaseMost, kBaseLeast,
                       nullptr},
        // Pieces are not held to their canonical width: bits carried out wrap away.
        FromStringCase{"1-2-3-4-5", 0x0000000100020003, 0x0004000000000005, nullptr},
        FromStringCase{"1FFFF-0-0-10000-0", 0x0001FFFF00000000, 0, nullptr},
        FromStringCase{"0000180D-0000-1000-8000", 0, 0,
                       "fromString:invalidUUIDString=0000180D-0000-1000-8000"},
        FromStringCase{"0-0-0-0-0-0", 0, 0, "fromString:invalidUUIDString=0-0-0-0-0-0"},
        FromStringCase{"0000180D-XYZ-1000-8000-00805F9B34FB", 0, 0,
                       "fromString:invalidUUIDString=0000180D-XYZ-1000-8000-00805F9B34FB"},
        FromStringCase{"", 0, 0, "fromString:invalidUUIDString="},
        // Judged on the first 39 characters: a sixth piece still shows.
        FromStringCase{"00000000-0000-1000-8000-00805F9B34FB-1234", 0, 0,
                       "fromString:invalidUUIDString="
                       "00000000-0000-1000-8000-00805F9B34FB-1234"},
        // ...while what lies beyond them is never seen.
        FromStringCase{"00000000-0000-1000-8000-00805F9B34FBABC-12", kBaseMost,
                       static_cast<int64_t>(0x00805F9B34FBABCULL | (0x8000ULL << 48)),
                       nullptr},
        FromStringCase{"FFFFFFFFFFFFFFFFFF-0-0-0-0", 0, 0,
                       "fromString:UUIDStringParseErr=34"},
    };
    for (const FromStringCase& c : cases) {
        // A new capture for each case keeps one input's error line from counting for the next.
        LogCapture log;
        ParcelUuid uuid = ParcelUuid::fromString(c.text);
        EXPECT_EQ(uuid.getMostSignificantBits(), c.most) << c.text;
        EXPECT_EQ(uuid.getLeastSignificantBits(), c.least) << c.text;
        if (c.error != nullptr) {
            EXPECT_EQ(log.count("ParcelUuid", c.error, ANDROID_LOG_ERROR), 1u) << log.dump();
        } else {
            // Accepted input must stay silent, however odd its form.
            EXPECT_TRUE(log.linesWithTag("ParcelUuid").empty()) << log.dump();
        }
    }
}

struct ParseUuidCase {
    std::vector<uint8_t> bytes;
    int64_t most;
    int64_t least;
};

TEST(QuilletBluetoothUuidTest, ExpandsShortUuidsOverTheBaseAndReadsLongOnesLittleEndian) {
    std::vector<uint8_t> sixteen;
    for (uint8_t i = 0; i < 16; ++i) sixteen.push_back(i);
    // Two or four bytes are read little-endian and added above bit 32 of the base: 0D 18 is 0x180D
    // and gives 0x0000180D00001000. Sixteen bytes replace the base entirely, with byte 15 as the
    // top byte of the upper half.
    const ParseUuidCase cases[] = {
            {{0x0D, 0x18}, 0x0000180D00001000, kBaseLeast},
            {{0x0D, 0x18, 0x00, 0x00}, 0x0000180D00001000, kBaseLeast},
            {{0x78, 0x56, 0x34, 0x12}, 0x1234567800001000, kBaseLeast},
            // The addition wraps at 64 bits.
            {{0xFF, 0xFF, 0xFF, 0xFF}, static_cast<int64_t>(0xFFFFFFFF00001000ULL), kBaseLeast},
            {sixteen, 0x0F0E0D0C0B0A0908, 0x0706050403020100},
    };
    LogCapture log;
    for (const ParseUuidCase& c : cases) {
        ParcelUuid uuid = BluetoothUuid::parseUuidFrom(c.bytes);
        EXPECT_EQ(uuid.getMostSignificantBits(), c.most) << c.bytes.size();
        EXPECT_EQ(uuid.getLeastSignificantBits(), c.least) << c.bytes.size();
    }
    EXPECT_TRUE(log.linesWithTag("BluetoothUuid").empty());
}

TEST(QuilletBluetoothUuidTest, OtherLengthsLogAndGiveNil) {
    LogCapture log;
    // The neighbours of the accepted lengths 2, 4 and 16. The capture is shared, but the length in
    // the message keeps the counts apart.
    for (size_t length : {0u, 1u, 3u, 5u, 15u, 17u}) {
        EXPECT_EQ(BluetoothUuid::parseUuidFrom(std::vector<uint8_t>(length, 0xAA)), ParcelUuid());
        EXPECT_EQ(log.count("BluetoothUuid",
                            "parseUuidFrom:invalidLength=" + std::to_string(length),
                            ANDROID_LOG_ERROR),
                  1u);
    }
}

TEST(QuilletParcelUuidTest, WireLayoutIsClassNameThenBothHalves) {
    android::Parcel parcel;
    // The negative lower half shows that the sign survives the trip.
    ASSERT_STATUS(ParcelUuid(0x0102030405060708, -2).writeToParcel(&parcel), android::OK);
    ParcelReader reader(parcel);
    EXPECT_EQ(reader.str(), "android.os.ParcelUuid");
    EXPECT_EQ(reader.i64(), 0x0102030405060708);
    EXPECT_EQ(reader.i64(), -2);
    EXPECT_TRUE(reader.atEnd());

    parcel.setDataPosition(0);
    ParcelUuid read;
    ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(read, ParcelUuid(0x0102030405060708, -2));
    // Nothing may be left over, or a field that follows in a larger parcel would be misread.
    EXPECT_EQ(parcel.dataAvail(), 0u);
}

TEST(QuilletParcelUuidTest, ReadRefusesAnotherClassAndKeepsTheOldValue) {
    LogCapture log;
    android::Parcel parcel;
    // Same layout under another class name: the name has to be checked before 7 and 8 are stored.
    quillet_test::writeUuidLayout(&parcel, 7, 8, "java.util.UUID");
    parcel.setDataPosition(0);
    ParcelUuid uuid(1, 2);
    EXPECT_STATUS(uuid.readFromParcel(&parcel), android::BAD_TYPE);
    EXPECT_EQ(uuid, ParcelUuid(1, 2));
    EXPECT_EQ(log.count("ParcelUuid", "readFromParcel:invalidClass=java.util.UUID",
                        ANDROID_LOG_ERROR),
              1u);
    EXPECT_STATUS(uuid.readFromParcel(nullptr), android::BAD_VALUE);
}

TEST(QuilletParcelUuidTest, ShortParcelKeepsWhatWasRead) {
    android::Parcel parcel;
    parcel.writeString16(android::String16("android.os.ParcelUuid"));
    // The second half is missing, so the read fails after the first has been stored. A caller must
    // not take the object as unchanged after a failure: it now holds 42 and the old 2.
    parcel.writeInt64(42);
    parcel.setDataPosition(0);
    ParcelUuid uuid(1, 2);
    EXPECT_NE(uuid.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(uuid.getMostSignificantBits(), 42);
    EXPECT_EQ(uuid.getLeastSignificantBits(), 2);
}

} // namespace
