/*
 * Tests the corvel_osal byte serializer, the endian helpers and the hexadecimal text conversions.
 * The serializer is a growing byte buffer with two positions: adds write at next_add, pulls read
 * from next_pull up to next_add, and blocks counts its 1024-byte units. The tests make the public
 * calls and then look at those fields directly, so they fix the stored layout as well as the
 * results. Many rows are refusals, where the buffer, the positions or the output must come out as
 * stated. The endian and hex tests share no state with the serializer.
 */
#include "corvel_osal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns a serializer for one test and releases its buffer whatever the outcome.
struct Serializer {
    corvelOsal_serializer_t s;
    // Init runs first so that Deinit has defined fields to work on, even when a test adds nothing.
    Serializer() { corvelOsal_serializerInit(&s); }
    ~Serializer() { corvelOsal_serializerDeinit(&s); }
    // Gives the tests the raw fields, while get() supplies the pointer that the C calls take.
    corvelOsal_serializer_t* operator->() { return &s; }
    corvelOsal_serializer_t* get() { return &s; }
};

// Byte i is seed + 7i modulo 256, so pattern(10, 1) starts 1, 8, 15. As 7 is odd, the sequence
// repeats only after 256 bytes, which makes shifted data show up.
std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// Covers everything written, from the start of the buffer to next_add, including bytes already
// pulled.
std::string content(corvelOsal_serializer_t* s) {
    return std::string(reinterpret_cast<const char*>(s->data), s->next_add);
}

} // namespace

TEST(CorvelOsalSerializer, NullArgumentsAreRefused) {
    Serializer s;
    uint8_t byte = 1;
    uint16_t word = 0;
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerInit(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerDeinit(nullptr));
    EXPECT_EQ(nullptr, corvelOsal_serializerBuffer(nullptr));
    EXPECT_EQ(0, corvelOsal_serializerSize(nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerAdd(nullptr, &byte, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerAdd(s.get(), nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerAddU8(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerAddU16(nullptr, 1));
    // Two bytes are stored first, so the refused pulls below cannot be put down to a lack of data.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAddU16(s.get(), 7));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerPull(nullptr, &byte, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerPull(s.get(), nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerPullU8(s.get(), nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerPullU16(s.get(), nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerPullU16(nullptr, &word));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerCopy(nullptr, s.get()));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerCopy(s.get(), nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_serializerToString(nullptr));
    EXPECT_EQ(2, s->next_add);
    EXPECT_EQ(0, s->next_pull);
}

// Each row is a sequence of adds on a fresh serializer, with the status, capacity and length
// expected after every one. Content past the first 64 blocks and adds that would pass the 16-bit
// positions are where the buffer could be written past its end or the positions wrap.
TEST(CorvelOsalSerializer, GrowthIsExactAndLimitedTo65535Bytes) {
    struct Step {
        // Wider than the 16-bit positions, so that lengths they cannot hold can be asked for.
        uint32_t length;
        corvelOsal_status_t status;
        // Capacity in 1024-byte units, the length rounded up: 1024 bytes take 1, 1025 take 2 and
        // 3000 take 3.
        uint16_t blocks;
        uint16_t next_add;
    };
    // A refused add must leave the serializer usable: 40000 + 30000 passes 65535 and is refused,
    // yet 25535 more then fills it exactly.
    const std::vector<std::vector<Step>> cases = {
        {{1, CORVEL_OSAL_OK, 1, 1}, {1024, CORVEL_OSAL_OK, 2, 1025}},
        {{3000, CORVEL_OSAL_OK, 3, 3000}},
        {{1024, CORVEL_OSAL_OK, 1, 1024}, {1, CORVEL_OSAL_OK, 2, 1025}},
        {{1000, CORVEL_OSAL_OK, 1, 1000}, {24, CORVEL_OSAL_OK, 1, 1024}},
        {{0, CORVEL_OSAL_ERR_INVALID_PARAM, 0, 0}},
        // 64 blocks in one add: a 6-bit block count would have wrapped to 0.
        {{65535, CORVEL_OSAL_OK, 64, 65535}, {1, CORVEL_OSAL_ERR_INVALID_PARAM, 64, 65535}},
        {{1, CORVEL_OSAL_OK, 1, 1}, {65534, CORVEL_OSAL_OK, 64, 65535}},
        {{1, CORVEL_OSAL_OK, 1, 1}, {65535, CORVEL_OSAL_ERR_INVALID_PARAM, 1, 1}},
        {{40000, CORVEL_OSAL_OK, 40, 40000}, {30000, CORVEL_OSAL_ERR_INVALID_PARAM, 40, 40000},
         {25535, CORVEL_OSAL_OK, 64, 65535}},
        {{65536, CORVEL_OSAL_ERR_INVALID_PARAM, 0, 0}},
        {{0xFFFFFFFFu, CORVEL_OSAL_ERR_INVALID_PARAM, 0, 0}},
    };
    // Long enough for every accepted add: the offset below is under 100 and the length at most
    // 65535. The refused 0xFFFFFFFF is far longer than this array, so it has to be rejected before
    // the bytes are read.
    const std::vector<uint8_t> source = pattern(70000, 3);
    for (size_t row = 0; row < cases.size(); ++row) {
        Serializer s;
        std::vector<uint8_t> expected;
        for (const Step& step : cases[row]) {
            uint8_t* before = s->data;
            // The start shifts with the length so far, for example to byte 24 after 1024 bytes.
            const uint8_t* from = source.data() + (expected.size() % 100);
            EXPECT_EQ(step.status, corvelOsal_serializerAdd(s.get(), from, step.length)) << "row " << row;
            if (step.status == CORVEL_OSAL_OK) {
                expected.insert(expected.end(), from, from + step.length);
            } else {
                // A refused add keeps the same buffer, or none if nothing was written yet.
                EXPECT_EQ(before, s->data) << "row " << row;
            }
            EXPECT_EQ(step.blocks, s->blocks) << "row " << row;
            EXPECT_EQ(step.next_add, s->next_add) << "row " << row;
            EXPECT_EQ(0, s->next_pull);
        }
        // Fatal, because the memcmp below relies on both lengths being equal.
        ASSERT_EQ(expected.size(), s->next_add);
        if (!expected.empty()) {
            EXPECT_EQ(0, memcmp(expected.data(), s->data, expected.size())) << "row " << row;
        }
    }
}

TEST(CorvelOsalSerializer, IntegersAreLittleEndianAndPullsStopAtTheWrittenData) {
    Serializer s;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAddU16(s.get(), 0x1234));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAddU8(s.get(), 0xAB));
    ASSERT_EQ(3, s->next_add);
    // The low byte comes first: 0x1234 is stored as 34 12.
    EXPECT_EQ(0x34, s->data[0]);
    EXPECT_EQ(0x12, s->data[1]);
    EXPECT_EQ(0xAB, s->data[2]);

    uint16_t word = 0;
    uint8_t byte = 0;
    // The filler shows whether a refused pull wrote anything.
    uint8_t pair[2] = {0xEE, 0xEE};
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPullU16(s.get(), &word));
    EXPECT_EQ(0x1234, word);
    // Two bytes asked, one unread: nothing is copied and the read position stays.
    EXPECT_EQ(CORVEL_OSAL_ERR_NO_DATA, corvelOsal_serializerPull(s.get(), pair, 2));
    EXPECT_EQ(CORVEL_OSAL_ERR_NO_DATA, corvelOsal_serializerPullU16(s.get(), &word));
    EXPECT_EQ(0xEE, pair[0]);
    EXPECT_EQ(2, s->next_pull);
    // Asking for zero bytes is a bad parameter rather than a lack of data; one byte is still
    // unread here.
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_serializerPull(s.get(), pair, 0));
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPullU8(s.get(), &byte));
    EXPECT_EQ(0xAB, byte);
    EXPECT_EQ(CORVEL_OSAL_ERR_NO_DATA, corvelOsal_serializerPullU8(s.get(), &byte));
    EXPECT_EQ(0, corvelOsal_serializerSize(s.get()));
}

TEST(CorvelOsalSerializer, SizeAndBufferFollowTheReadPosition) {
    Serializer s;
    EXPECT_EQ(nullptr, corvelOsal_serializerBuffer(s.get()));
    EXPECT_EQ(0, corvelOsal_serializerSize(s.get()));
    const std::vector<uint8_t> bytes = pattern(10, 1);
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(s.get(), bytes.data(), 10));
    uint8_t out[4];
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPull(s.get(), out, 4));
    EXPECT_EQ(0, memcmp(out, bytes.data(), 4));
    EXPECT_EQ(6, corvelOsal_serializerSize(s.get()));
    // The buffer call points at the next unread byte, not at the start: after 4 of 10 bytes it is
    // data + 4, with 6 left.
    EXPECT_EQ(s->data + 4, corvelOsal_serializerBuffer(s.get()));

    // The helper's destructor calls Deinit again, so it has to accept a serializer that is already
    // released.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerDeinit(s.get()));
    EXPECT_EQ(nullptr, s->data);
    EXPECT_EQ(0, s->blocks);
    EXPECT_EQ(0, s->next_add);
}

TEST(CorvelOsalSerializer, CopyAppendsOnlyTheUnreadContent) {
    Serializer source, destination, empty;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(source.get(), "abcdef", 6));
    uint8_t skip[2];
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPull(source.get(), skip, 2));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(destination.get(), "XY", 2));

    // The unread cdef goes behind XY; the source keeps its positions, so it can still be pulled.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerCopy(source.get(), destination.get()));
    EXPECT_EQ("XYcdef", content(destination.get()));
    EXPECT_EQ(2, source->next_pull);
    EXPECT_EQ(6, source->next_add);

    // A source that was never written is accepted and adds nothing, unlike the fully pulled one
    // below, which is refused as an invalid parameter.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerCopy(empty.get(), destination.get()));
    EXPECT_EQ("XYcdef", content(destination.get()));

    uint8_t rest[4];
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPull(source.get(), rest, 4));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_serializerCopy(source.get(), destination.get()));
    EXPECT_EQ("XYcdef", content(destination.get()));
}

// A serializer copied onto itself, or given its own bytes to add, reads from the buffer that the
// add may be replacing: the content must come out doubled whether or not the buffer grows.
TEST(CorvelOsalSerializer, AddsFromItsOwnBufferSurviveGrowth) {
    struct Case {
        const char* name;
        size_t written;
        // Only copy rows may set this. A copy appends the unread bytes, but the direct add passes
        // the whole buffer, while the expected text is built from the unread part alone.
        size_t pulled;
        bool viaCopy;
    };
    const Case cases[] = {
        {"copy, room left", 100, 0, true},
        {"copy, one full block grows", 1024, 0, true},
        {"copy, partly pulled, grows", 1024, 24, true},
        {"copy, three blocks grow to six", 3072, 0, true},
        {"add, full block grows", 1024, 0, false},
        {"add, room left", 300, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serializer s;
        const std::vector<uint8_t> bytes = pattern(c.written, 3);
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(s.get(), bytes.data(), bytes.size()));
        std::vector<uint8_t> skip(c.pulled + 1);
        // A pull of zero bytes would be refused, so it is left out.
        if (c.pulled != 0) {
            ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPull(s.get(), skip.data(), c.pulled));
        }
        if (c.viaCopy) {
            ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerCopy(s.get(), s.get()));
        } else {
            ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(s.get(), s->data, s->next_add));
        }
        std::string expected(bytes.begin(), bytes.end());
        // With 1024 written and 24 pulled, the copy adds 1000 bytes: 2024 in all, while next_pull
        // stays at 24.
        expected.append(bytes.begin() + c.pulled, bytes.end());
        EXPECT_EQ(expected.size(), s->next_add);
        // Compared as a condition, so that a failure does not print kilobytes of binary data.
        EXPECT_TRUE(expected == content(s.get()));
        EXPECT_EQ(c.pulled, s->next_pull);
    }
}

TEST(CorvelOsalSerializer, ToStringConvertsEveryWrittenByte) {
    Serializer s;
    // Having nothing to convert is a success and allocates no buffer.
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerToString(s.get()));
    EXPECT_EQ(nullptr, s->data);

    // The zero byte in the middle must become 00 and not end the text.
    const uint8_t bytes[] = {0x01, 0xAB, 0x00, 0xF0};
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(s.get(), bytes, sizeof(bytes)));
    uint8_t first;
    // One byte is pulled first: the conversion still covers it and puts the read position back to
    // the start, so the whole text can be read.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPullU8(s.get(), &first));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerToString(s.get()));
    EXPECT_EQ("01AB00F0", content(s.get()));
    EXPECT_EQ(0, s->next_pull);
    EXPECT_EQ(1, s->blocks);
}

// Each byte becomes two characters with no terminator counted: 512 bytes give 1024 characters and
// fit one block, 513 need two. The limit is 65535 characters, so 32767 bytes (65534) pass and
// 32768 (65536) are refused.
TEST(CorvelOsalSerializer, ToStringKeepsContentWhenTheTextWouldNotFit) {
    const struct {
        uint32_t bytes;
        corvelOsal_status_t status;
        uint16_t blocks_after;
    } cases[] = {
        {512, CORVEL_OSAL_OK, 1},
        {513, CORVEL_OSAL_OK, 2},
        {32767, CORVEL_OSAL_OK, 64},
        {32768, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, 32},
        {65535, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, 64},
    };
    for (const auto& c : cases) {
        Serializer s;
        const std::vector<uint8_t> bytes = pattern(c.bytes, 9);
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerAdd(s.get(), bytes.data(), c.bytes));
        uint8_t pulled[3];
        // Moves the read position off zero, so that resetting it on success can be told from
        // keeping it on failure.
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_serializerPull(s.get(), pulled, 3));
        EXPECT_EQ(c.status, corvelOsal_serializerToString(s.get())) << c.bytes;
        EXPECT_EQ(c.blocks_after, s->blocks) << c.bytes;
        if (c.status == CORVEL_OSAL_OK) {
            ASSERT_EQ(2 * c.bytes, s->next_add);
            EXPECT_EQ(0, s->next_pull);
            char expected[3];
            // Samples every 97th byte; the odd step lands on different places in the 256-byte
            // pattern.
            for (uint32_t i = 0; i < c.bytes; i += 97) {
                snprintf(expected, sizeof(expected), "%02X", bytes[i]);
                ASSERT_EQ(expected[0], s->data[2 * i]) << i;
                ASSERT_EQ(expected[1], s->data[2 * i + 1]) << i;
            }
        } else {
            ASSERT_EQ(c.bytes, s->next_add);
            EXPECT_EQ(3, s->next_pull);
            EXPECT_EQ(0, memcmp(bytes.data(), s->data, c.bytes));
        }
    }
}

TEST(CorvelOsalEndian, PutAndGetInBothOrders) {
    uint8_t buffer[8];
    const uint8_t be64[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    const uint8_t le64[] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};

    // Each put overwrites the front of the same buffer, and memcmp looks only at the width just
    // written, because bytes from a wider put remain behind it.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutBe64(buffer, 0x0102030405060708ull));
    EXPECT_EQ(0, memcmp(be64, buffer, 8));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutLe64(buffer, 0x0102030405060708ull));
    EXPECT_EQ(0, memcmp(le64, buffer, 8));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutBe32(buffer, 0x01020304u));
    EXPECT_EQ(0, memcmp(be64, buffer, 4));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutLe32(buffer, 0x05060708u));
    EXPECT_EQ(0, memcmp(le64, buffer, 4));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutBe16(buffer, 0x0102));
    EXPECT_EQ(0, memcmp(be64, buffer, 2));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_endianPutLe16(buffer, 0x0708));
    EXPECT_EQ(0, memcmp(le64, buffer, 2));

    EXPECT_EQ(0x0102030405060708ull, corvelOsal_endianGetBe64(be64));
    EXPECT_EQ(0x0102030405060708ull, corvelOsal_endianGetLe64(le64));
    EXPECT_EQ(0x01020304u, corvelOsal_endianGetBe32(be64));
    // Read in the other order on purpose: 01 02 03 04 taken as little-endian is 0x04030201.
    EXPECT_EQ(0x04030201u, corvelOsal_endianGetLe32(be64));
    EXPECT_EQ(0x0102u, corvelOsal_endianGetBe16(be64));
    EXPECT_EQ(0x0201u, corvelOsal_endianGetLe16(be64));
    // Bytes of 0x80 and above would reveal sign extension while the value is put together.
    const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
    EXPECT_EQ(0xF8F9FAFBFCFDFEFFull, corvelOsal_endianGetLe64(high));
    EXPECT_EQ(0xFFFEu, corvelOsal_endianGetBe16(high));

    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutLe16(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutLe32(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutLe64(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutBe16(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutBe32(nullptr, 1));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianPutBe64(nullptr, 1));
    // This expectation ties the test to little-endian targets.
    EXPECT_EQ(1, corvelOsal_endianIsLittleEndian());
}

// The length says how many leading bytes are reversed: 3 turns 12345678 into 32145678. Lengths of
// 1, 0 and below leave the text alone and still succeed.
TEST(CorvelOsalEndian, SwapReversesInPlace) {
    const struct {
        int32_t length;
        std::string expected;
    } cases[] = {
        {8, "87654321"}, {3, "32145678"}, {2, "21345678"}, {1, "12345678"}, {0, "12345678"}, {-4, "12345678"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, as the swap works in place.
        char text[] = "12345678";
        EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_endianSwap(reinterpret_cast<uint8_t*>(text), c.length));
        EXPECT_EQ(c.expected, text) << c.length;
    }
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_endianSwap(nullptr, 2));
}

TEST(CorvelOsalHex, NumbersAndBytesToText) {
    char out[16];
    const struct {
        uint8_t value;
        // Size of the output including the terminator, so a byte needs 3 and a 32-bit value needs
        // 9.
        uint32_t length;
        corvelOsal_status_t status;
        const char* text;
    } u8[] = {{0x0A, 3, CORVEL_OSAL_OK, "0A"}, {0xFF, 16, CORVEL_OSAL_OK, "FF"}, {0x10, 2, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, nullptr}};
    for (const auto& c : u8) {
        // A marker that a refused call must leave as it was.
        strcpy(out, "unchanged");
        EXPECT_EQ(c.status, corvelOsal_stringUint8ToHexString(c.value, out, c.length));
        EXPECT_STREQ(c.text != nullptr ? c.text : "unchanged", out);
    }
    const struct {
        uint32_t value;
        uint32_t length;
        corvelOsal_status_t status;
        const char* text;
    } u32[] = {{0x00ABCDEFu, 9, CORVEL_OSAL_OK, "00ABCDEF"},
               {0x12345678u, 16, CORVEL_OSAL_OK, "12345678"},
               {0u, 9, CORVEL_OSAL_OK, "00000000"},
               {0x00ABCDEFu, 8, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, nullptr}};
    for (const auto& c : u32) {
        strcpy(out, "unchanged");
        EXPECT_EQ(c.status, corvelOsal_stringUint32ToHexString(c.value, out, c.length));
        EXPECT_STREQ(c.text != nullptr ? c.text : "unchanged", out);
    }
    const uint8_t data[] = {0x00, 0x7F, 0xA0, 0xFF};
    const struct {
        // The output needs 2 x data_length + 1 characters, so even no data needs room for the
        // terminator. For 0x80000000 a wrapped sum would be 1 and match the length given; the
        // array has only 4 bytes, so the refusal has to come before reading.
        uint32_t data_length;
        uint32_t length;
        corvelOsal_status_t status;
        const char* text;
    } arrays[] = {{4, 9, CORVEL_OSAL_OK, "007FA0FF"}, {2, 5, CORVEL_OSAL_OK, "007F"}, {0, 1, CORVEL_OSAL_OK, ""},
                  {4, 8, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, nullptr}, {0, 0, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, nullptr},
                  // 2 x length + 1 overflows 32 bits: still refused, not wrapped.
                  {0x80000000u, 1, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, nullptr}};
    for (const auto& c : arrays) {
        strcpy(out, "unchanged");
        EXPECT_EQ(c.status, corvelOsal_stringBytesArrayToHexString(data, c.data_length, out, c.length));
        EXPECT_STREQ(c.text != nullptr ? c.text : "unchanged", out);
    }
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringUint8ToHexString(1, nullptr, 3));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringUint32ToHexString(1, nullptr, 9));
    // A null array is refused even when its length is 0.
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringBytesArrayToHexString(nullptr, 0, out, 9));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringBytesArrayToHexString(data, 0, nullptr, 9));
}

// Digits are taken in pairs from the top byte down, and what was written before a format error
// stays. ABC stores AB, then the odd C as 0x0C, and reports a bad format: 0xAB0C0000. 12G4 stops
// at G with 0x12000000. Nine digits are refused before anything is written.
TEST(CorvelOsalHex, TextToUint32) {
    const struct {
        const char* text;
        // Start value, so that the rows can show which bytes are left alone.
        uint32_t before;
        corvelOsal_status_t status;
        uint32_t after;
    } cases[] = {
        {"12345678", 0, CORVEL_OSAL_OK, 0x12345678u},
        {"deadBEEF", 0, CORVEL_OSAL_OK, 0xDEADBEEFu},
        // A short text fills the most significant bytes only; the rest keeps its content.
        {"AB", 0, CORVEL_OSAL_OK, 0xAB000000u},
        {"ABCD", 0x11223344u, CORVEL_OSAL_OK, 0xABCD3344u},
        {"", 0x11223344u, CORVEL_OSAL_OK, 0x11223344u},
        {"123456789", 0, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, 0},
        {"ABC", 0, CORVEL_OSAL_ERR_BAD_FORMAT, 0xAB0C0000u},
        {"12G4", 0, CORVEL_OSAL_ERR_BAD_FORMAT, 0x12000000u},
        {"G1", 0x55u, CORVEL_OSAL_ERR_BAD_FORMAT, 0x55u},
        {" 1", 0, CORVEL_OSAL_ERR_BAD_FORMAT, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = c.before;
        EXPECT_EQ(c.status, corvelOsal_stringHexStringToUint32(c.text, &value)) << c.text;
        EXPECT_EQ(c.after, value) << c.text;
    }
    uint32_t value = 0;
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringHexStringToUint32(nullptr, &value));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringHexStringToUint32("12", nullptr));
}

TEST(CorvelOsalHex, TextToBytes) {
    const struct {
        const char* text;
        // Capacity in bytes, not digits: 00ff7F fills 3 of 4, while ABCDEF needs 3, gets 2 and
        // leaves the output untouched.
        uint32_t length;
        corvelOsal_status_t status;
        // The whole 4-byte output, where 0xEE marks bytes that were not written.
        std::vector<uint8_t> after;
    } cases[] = {
        {"0a1B", 2, CORVEL_OSAL_OK, {0x0A, 0x1B, 0xEE, 0xEE}},
        {"00ff7F", 4, CORVEL_OSAL_OK, {0x00, 0xFF, 0x7F, 0xEE}},
        {"", 1, CORVEL_OSAL_OK, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"ABCDEF", 2, CORVEL_OSAL_ERR_BUFFER_TOO_SMALL, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"ABC", 2, CORVEL_OSAL_ERR_BAD_FORMAT, {0xAB, 0x0C, 0xEE, 0xEE}},
        {"12G4", 2, CORVEL_OSAL_ERR_BAD_FORMAT, {0x12, 0xEE, 0xEE, 0xEE}},
        {"G4", 4, CORVEL_OSAL_ERR_BAD_FORMAT, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"1234zz", 4, CORVEL_OSAL_ERR_BAD_FORMAT, {0x12, 0x34, 0xEE, 0xEE}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(4, 0xEE);
        EXPECT_EQ(c.status, corvelOsal_stringHexStringToBytesArray(c.text, out.data(), c.length)) << c.text;
        EXPECT_EQ(c.after, out) << c.text;
    }
    uint8_t out[2];
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringHexStringToBytesArray(nullptr, out, 2));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_stringHexStringToBytesArray("12", nullptr, 2));
}
