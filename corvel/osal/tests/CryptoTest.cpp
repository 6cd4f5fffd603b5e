/*
 * Checks the digest, block cipher, Base64 and random functions of corvel_osal against known
 * answers and against arguments they must refuse. Known inputs go in through fromHex or bytesOf,
 * and results come back as text through toHex or a std::string, so a mismatch prints readably. The
 * cipher and Base64 tests run both directions, and the tests share no state with each other.
 */
#include "corvel_osal.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Two digits make one byte, so a 32-digit key gives 16 bytes. The check is EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_stringHexStringToBytesArray(hex.c_str(), bytes.data(), bytes.size()));
    return bytes;
}

std::string toHex(const uint8_t* data, size_t length) {
    // The converter also writes a terminating NUL, so a 32-byte digest needs 65 characters.
    // pop_back then drops the NUL, which would otherwise count in string comparisons.
    std::string text(2 * length + 1, '\0');
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_stringBytesArrayToHexString(data, length, &text[0], text.size()));
    text.pop_back();
    return text;
}

// Only the pointer type changes: the bytes still belong to the text, which must outlive the call
// that reads them.
const uint8_t* bytesOf(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

} // namespace

TEST(CorvelOsalCrypto, Sha256KnownDigests) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {std::string(1000, 'a'), "41EDECE42D63E8D9BF515A9BA6932E1C20CBC9F5A5D134645ADB5DB1B9737EA3"},
    };
    for (const auto& c : cases) {
        uint8_t digest[CORVEL_OSAL_SHA256_SIZE];
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_sha256(bytesOf(c.input.c_str()), c.input.size(), digest));
        // toHex yields upper-case digits, so the expected digests must be written in upper case
        // too.
        EXPECT_EQ(c.digest, toHex(digest, sizeof(digest)));
    }
    uint8_t digest[CORVEL_OSAL_SHA256_SIZE];
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_sha256(nullptr, 3, digest));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_sha256(bytesOf("abc"), 3, nullptr));
    // Zero length is refused with a different error from a null pointer, although SHA-256 itself
    // defines a digest for empty input.
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_sha256(bytesOf("abc"), 0, digest));
}

TEST(CorvelOsalCrypto, AesEcbFips197VectorBothWays) {
    const std::vector<uint8_t> key = fromHex("000102030405060708090A0B0C0D0E0F");
    const std::vector<uint8_t> plain = fromHex("00112233445566778899AABBCCDDEEFF");
    uint8_t cipher[CORVEL_OSAL_AES_BLOCK];
    uint8_t back[CORVEL_OSAL_AES_BLOCK];
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_aesEcbEncrypt(key.data(), plain.data(), cipher));
    EXPECT_EQ("69C4E0D86A7B0430D8CDB78070B4C55A", toHex(cipher, sizeof(cipher)));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_aesEcbDecrypt(key.data(), cipher, back));
    EXPECT_EQ(0, memcmp(plain.data(), back, sizeof(back)));

    // Both functions have the same signature, so one loop can put each argument in turn to null
    // for both directions.
    for (auto fn : {corvelOsal_aesEcbEncrypt, corvelOsal_aesEcbDecrypt}) {
        EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, fn(nullptr, plain.data(), cipher));
        EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, fn(key.data(), nullptr, cipher));
        EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, fn(key.data(), plain.data(), nullptr));
    }
}

TEST(CorvelOsalCrypto, Base64Rfc4648VectorsRoundTrip) {
    // One to six input bytes cover each padding case twice: a remainder of one byte ends in "==",
    // two in "=", and none has no padding.
    const struct {
        std::string plain;
        std::string encoded;
    } cases[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        uint8_t out[32];
        size_t written = 0;
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_base64Encode(out, sizeof(out), bytesOf(c.plain.c_str()), c.plain.size(), &written));
        EXPECT_EQ(c.encoded, std::string(reinterpret_cast<char*>(out), written));
        // The reported length leaves out the NUL: "f" gives written = 4 and the terminator sits at
        // out[4].
        EXPECT_EQ('\0', out[written]);
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_base64Decode(out, sizeof(out), bytesOf(c.encoded.c_str()), c.encoded.size(), &written));
        EXPECT_EQ(c.plain, std::string(reinterpret_cast<char*>(out), written));
    }
    uint8_t out[4];
    // Starting from 99 proves that the call itself stores the 0 for empty input.
    size_t written = 99;
    EXPECT_EQ(CORVEL_OSAL_OK, corvelOsal_base64Encode(out, sizeof(out), bytesOf(""), 0, &written));
    EXPECT_EQ(0u, written);
}

TEST(CorvelOsalCrypto, Base64FailuresReportTheNeededSize) {
    // The capture must exist before the failing calls, since their log lines are counted below.
    kiro::testing::LogCapture capture;
    uint8_t out[8];
    size_t written = 0;
    // "Zm9vYmFy" and its NUL need 9 bytes.
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_base64Encode(out, sizeof(out), bytesOf("foobar"), 6, &written));
    EXPECT_EQ(9u, written);

    // Eight characters without padding decode to 6 bytes. The buffer is declared as only 2, and
    // the call reports the 6 it would need.
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_base64Decode(out, 2, bytesOf("Zm9vYmFy"), 8, &written));
    EXPECT_EQ(6u, written);
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_base64Decode(out, sizeof(out), bytesOf("Zm9v!mFy"), 8, &written));
    EXPECT_EQ(2u, capture.countContaining("corvel_osal", "corvelOsal_base64Decode(L")) << capture.dump();
    // Both decode failures log, but only the '!' gives -44, mbedtls's code for an invalid
    // character; the short buffer has another code.
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "): mbedtls_base64_decode() failed. err = -44")) << capture.dump();

    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Encode(nullptr, 8, bytesOf("f"), 1, &written));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Encode(out, 8, nullptr, 1, &written));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Encode(out, 8, bytesOf("f"), 1, nullptr));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Decode(nullptr, 8, bytesOf("Zg=="), 4, &written));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Decode(out, 8, nullptr, 4, &written));
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_base64Decode(out, 8, bytesOf("Zg=="), 4, nullptr));
}

TEST(CorvelOsalRandom, FillsTheBufferWithinItsLimits) {
    // The largest request accepted is 65535 bytes. The extra byte in a serves as a guard behind
    // it.
    std::vector<uint8_t> a(65536, 0), b(65535, 0);
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_randomGet(nullptr, 16));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_randomGet(a.data(), 0));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_randomGet(a.data(), 65536));
    // Refused requests must leave the buffer untouched.
    EXPECT_EQ(std::vector<uint8_t>(65536, 0), a);

    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_randomGet(a.data(), 65535));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_randomGet(b.data(), 65535));
    EXPECT_EQ(0, a[65535]);
    // Without the guard byte both vectors have 65535 elements. Otherwise the inequality would hold
    // by size alone and prove nothing about the contents.
    a.pop_back();
    EXPECT_NE(a, b);
    // Every byte value turns up in 64 KiB of random data; a buffer left partly unfilled would not.
    std::vector<int> seen(256, 0);
    // Only the last 5535 bytes are counted, where a short fill would show. Each value is expected
    // about 21 times there, so a missing one by pure chance is very unlikely.
    for (size_t i = 60000; i < b.size(); ++i) {
        seen[b[i]]++;
    }
    for (int value = 0; value < 256; ++value) {
        EXPECT_GT(seen[value], 0) << value;
    }
}
