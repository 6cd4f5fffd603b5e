// Feeds untrusted text to the hex parsers and untrusted content and read sizes to the
// serializer, checking the round trips and the serializer's invariants on the way.

#include "corvel_osal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Picks one of three exercises from the first input byte and gives it the remaining bytes as data.
// Error statuses are normal results for such input; what is checked is that a success can be
// converted back, and that the serializer's fields stay consistent after each script step. A
// broken expectation ends in abort(), which the fuzzer sees as a crash. Both serializers start
// from Init and are released at the end of the script.
constexpr size_t kMaxInput = 1024;

// Unlike assert, this still works when NDEBUG is defined.
void check(bool condition) {
    if (!condition) {
        abort();
    }
}

void checkInvariants(const corvelOsal_serializer_t& s) {
    check(s.next_pull <= s.next_add);
    // The product needs more than 16 bits: 64 blocks make 65536, one above the largest next_add.
    check(s.next_add <= static_cast<uint32_t>(s.blocks) * CORVEL_OSAL_SERIALIZER_BLOCK_SIZE);
    check((s.blocks == 0) == (s.data == nullptr));
}

void hexToUint32(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    uint32_t value = 0;
    corvelOsal_status_t status = corvelOsal_stringHexStringToUint32(text.c_str(), &value);
    // Only a full eight digits can come back identical, since "1A" would return as eight
    // characters. strlen is used because the input may hold a NUL, where the parser stops.
    if (status == CORVEL_OSAL_OK && strlen(text.c_str()) == 8) {
        char back[9];
        check(corvelOsal_stringUint32ToHexString(value, back, sizeof(back)) == CORVEL_OSAL_OK);
        // The parser takes either case but the writer gives upper case: "ab12cd34" returns as
        // "AB12CD34".
        check(strcasecmp(back, text.c_str()) == 0);
    }
}

void hexToBytes(const uint8_t* data, size_t size) {
    // The entry point's minimum of two bytes leaves at least one here, so data[0] exists and size
    // - 1 cannot wrap.
    const uint32_t outputLength = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The spare byte keeps data() non-null for an output length of 0; the parser is told only
    // outputLength.
    std::vector<uint8_t> output(outputLength + 1u, 0);
    corvelOsal_status_t status = corvelOsal_stringHexStringToBytesArray(text.c_str(), output.data(), outputLength);
    const size_t length = strlen(text.c_str());
    if (status == CORVEL_OSAL_OK) {
        check(length % 2 == 0);
        std::vector<char> back(length + 1);
        check(corvelOsal_stringBytesArrayToHexString(output.data(), length / 2, back.data(), back.size()) == CORVEL_OSAL_OK);
        check(strcasecmp(back.data(), text.c_str()) == 0);
    }
}

// Each byte is one step of a script over two serializers; operands come from the next bytes.
void serializerScript(const uint8_t* data, size_t size) {
    corvelOsal_serializer_t s, other;
    corvelOsal_serializerInit(&s);
    corvelOsal_serializerInit(&other);
    // Content to add comes from the input itself, repeated to the largest length an add takes.
    static std::vector<uint8_t> pool(65536);
    static std::vector<uint8_t> out(65536);
    // The pool is static, so it is refilled on each run; otherwise a result would depend on
    // earlier inputs. A three-byte input repeats as bytes 0, 1, 2, 0 and so on.
    for (size_t k = 0; k < pool.size(); ++k) {
        pool[k] = data[k % size];
    }
    size_t i = 0;
    // Gives 0 past the end, so a last step without operands still runs.
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t step = next();
        const uint32_t high = next();
        // The high byte is read in its own statement, which fixes the order: bytes 1 and 2 make
        // 258.
        const uint32_t operand = high << 8 | next();
        switch (step % 10) {
        case 0:
            corvelOsal_serializerAdd(&s, pool.data(), operand);
            break;
        case 1:
            corvelOsal_serializerAddU16(&s, static_cast<uint16_t>(operand));
            break;
        case 2: {
            const uint16_t before = corvelOsal_serializerSize(&s);
            corvelOsal_status_t status = corvelOsal_serializerPull(&s, out.data(), operand);
            // Success implies operand was at most before, so the difference is not negative: 10
            // unread bytes less 4 leave 6.
            check(status != CORVEL_OSAL_OK || corvelOsal_serializerSize(&s) == before - operand);
            check(status != CORVEL_OSAL_ERR_NO_DATA || corvelOsal_serializerSize(&s) == before);
            break;
        }
        case 3: {
            uint16_t value;
            corvelOsal_serializerPullU16(&s, &value);
            uint8_t byte;
            corvelOsal_serializerPullU8(&s, &byte);
            break;
        }
        case 4: {
            const uint16_t written = s.next_add;
            if (corvelOsal_serializerToString(&s) == CORVEL_OSAL_OK && written != 0) {
                // Bytes already pulled are converted too, so the count doubles from everything
                // written: 3 bytes become 6 digits.
                check(s.next_add == 2 * written);
                for (uint32_t k = 0; k < s.next_add; ++k) {
                    check(isxdigit(s.data[k]) && !islower(s.data[k]));
                }
            }
            break;
        }
        case 5:
            // The second serializer gets content only through this copy, and the next case feeds
            // it back.
            corvelOsal_serializerCopy(&s, &other);
            break;
        case 6:
            corvelOsal_serializerCopy(&other, &s);
            break;
        case 7:
        case 8: {
            // Sources inside the serializer's own buffer, which a growing add replaces: a copy
            // onto itself, and an add of a slice of what it holds.
            if (s.next_add == 0) {
                break;
            }
            // A snapshot is needed because the add may free the old buffer, and the result must be
            // compared with what was there.
            const std::vector<uint8_t> before(s.data, s.data + s.next_add);
            // These defaults describe the self-copy, which appends the unread part; if all was
            // pulled, length is 0 and the checks below are skipped.
            uint32_t from = s.next_pull;
            uint32_t length = s.next_add - s.next_pull;
            corvelOsal_status_t status;
            if (step % 10 == 7) {
                status = corvelOsal_serializerCopy(&s, &s);
            } else {
                from = operand % s.next_add;
                // from is below next_add, so the remainder never divides by 0 and the slice stays
                // inside. With next_add 10 and operand 515, from is 5; high is 2, so the length is
                // 1 + 2 % 5 = 3.
                length = (high & 1) != 0 ? s.next_add - from : 1 + high % (s.next_add - from);
                status = corvelOsal_serializerAdd(&s, s.data + from, length);
            }
            if (status == CORVEL_OSAL_OK && length != 0) {
                check(s.next_add == before.size() + length);
                check(memcmp(s.data, before.data(), before.size()) == 0);
                check(memcmp(s.data + before.size(), before.data() + from, length) == 0);
            }
            break;
        }
        default:
            // Later steps use s again without Init, relying on Deinit to zero every field.
            corvelOsal_serializerDeinit(&s);
            break;
        }
        checkInvariants(s);
        checkInvariants(other);
    }
    corvelOsal_serializerDeinit(&s);
    corvelOsal_serializerDeinit(&other);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One byte selects the exercise and at least one must remain, because the script takes
    // remainders by its size.
    if (size < 2 || size > kMaxInput) {
        return 0;
    }
    // A first byte of 7 gives 1 and so selects hexToBytes.
    switch (data[0] % 3) {
    case 0:
        hexToUint32(data + 1, size - 1);
        break;
    case 1:
        hexToBytes(data + 1, size - 1);
        break;
    default:
        serializerScript(data + 1, size - 1);
        break;
    }
    return 0;
}
