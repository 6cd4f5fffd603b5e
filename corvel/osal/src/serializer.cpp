// The serializer (the byte container of every pairing message), fixed-width byte order and the
// hexadecimal text conversions. Nothing here logs or locks.

#include "corvel_osal.h"

#include <cstddef>
#include <cstring>

// Three 16-bit positions, two bytes of alignment, then the buffer pointer.
static_assert(offsetof(corvelOsal_serializer_t, blocks) == 4, "serializer field order");
// The pointer lands at offset 8 whether pointers are 4 or 8 bytes wide, since 8 is a multiple of
// both, so one assertion covers 32-bit and 64-bit builds.
static_assert(offsetof(corvelOsal_serializer_t, data) == 8, "serializer layout");

namespace {

// Growth unit: a buffer's allocated size is its block count times this, and the count, not the
// byte size, is what the serializer stores.
constexpr uint32_t kBlock = CORVEL_OSAL_SERIALIZER_BLOCK_SIZE;
constexpr uint32_t kMaxContent = CORVEL_OSAL_SERIALIZER_MAX_SIZE;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Rounds up, so one byte past a full block takes a second block and an exact multiple takes no
// extra one. Callers pass at most kMaxContent, which keeps the sum far from wrapping.
uint32_t blocksFor(uint32_t bytes) {
    return (bytes + kBlock - 1) / kBlock;
}

// Returns the nibble value, or -1 for anything that is not a hex digit (the NUL included).
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Writes exactly two upper-case digits and no terminator: 0x3C becomes '3' then 'C'. Callers that
// need a C string add the NUL themselves.
void putHexByte(uint8_t value, char* out) {
    out[0] = kHexDigits[value >> 4];
    out[1] = kHexDigits[value & 0x0F];
}

// Converts the pair at text into *out. On a bad second digit *out keeps the first digit's value,
// which callers of the hex parsers may observe.
bool parsePair(const char* text, uint8_t* out) {
    int high = hexValue(text[0]);
    if (high < 0) {
        return false;
    }
    *out = static_cast<uint8_t>(high);
    // text[1] is read only after text[0] proved to be a digit and so not the NUL; the read
    // therefore never passes the end of the string. An odd trailing digit meets the NUL here and
    // fails.
    int low = hexValue(text[1]);
    if (low < 0) {
        return false;
    }
    *out = static_cast<uint8_t>((high << 4) | low);
    return true;
}

} // namespace

extern "C" {

// Overwrites the fields without looking at them, so a serializer that already owns a buffer must
// go through deinit first or that buffer is leaked. All zeros is the valid empty state: no buffer
// exists until the first add.
corvelOsal_status_t corvelOsal_serializerInit(corvelOsal_serializer_t* serializer) {
    if (serializer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    memset(serializer, 0, sizeof(*serializer));
    return CORVEL_OSAL_OK;
}

// Frees the buffer and returns to the state init leaves, so the serializer can be filled again
// without another init. Pointers obtained from corvelOsal_serializerBuffer are dead afterwards.
corvelOsal_status_t corvelOsal_serializerDeinit(corvelOsal_serializer_t* serializer) {
    if (serializer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    corvelOsal_heapFree(serializer->data);
    memset(serializer, 0, sizeof(*serializer));
    return CORVEL_OSAL_OK;
}

// Points at the first unread byte, not at the start of the allocation, so callers must not free
// it. It goes stale when an add grows the buffer, when the content is turned into text, or on
// deinit. Null until something has been added.
uint8_t* corvelOsal_serializerBuffer(corvelOsal_serializer_t* serializer) {
    if (serializer == nullptr || serializer->data == nullptr) {
        return nullptr;
    }
    return serializer->data + serializer->next_pull;
}

// Counts the unread bytes only: after adding 10 and pulling 4 it gives 6. It relies on next_pull
// never passing next_add, which the pull check maintains.
uint16_t corvelOsal_serializerSize(corvelOsal_serializer_t* serializer) {
    if (serializer == nullptr) {
        return 0;
    }
    return static_cast<uint16_t>(serializer->next_add - serializer->next_pull);
}

// Appends at next_add, growing the buffer when the free room is too small. Pulled bytes are not
// reclaimed: they keep their room and count towards the size limit. A failed add leaves content
// and positions as they were.
corvelOsal_status_t corvelOsal_serializerAdd(corvelOsal_serializer_t* serializer,
                                             const void* source, uint32_t length) {
    if (serializer == nullptr || source == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (length == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    // The positions are 16-bit: content past 65535 bytes could not be addressed, so such an add
    // is refused whole rather than wrapping the write position.
    const uint32_t used = serializer->next_add;
    // Written as a subtraction because used + length could wrap for a huge length; used never
    // exceeds the limit, so the difference cannot go below zero.
    if (length > kMaxContent - used) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    const uint32_t needed = used + length;
    const uint32_t capacity = static_cast<uint32_t>(serializer->blocks) * kBlock;
    if (needed > capacity) {
        // Sized from the exact shortfall, so one add can grow by any number of blocks.
        const uint32_t blocks = blocksFor(needed);
        auto* grown = static_cast<uint8_t*>(corvelOsal_heapMalloc(blocks * kBlock));
        if (grown == nullptr) {
            return CORVEL_OSAL_ERR_NO_MEMORY;
        }
        memset(grown, 0, blocks * kBlock);
        // Before the first add the data pointer is null, and memcpy must not be given a null
        // pointer even for zero bytes.
        if (used != 0) {
            memcpy(grown, serializer->data, used);
        }
        // The source may lie in the old buffer (a serializer copied onto itself), so that buffer
        // is freed only once the new bytes are in.
        memcpy(grown + used, source, length);
        corvelOsal_heapFree(serializer->data);
        serializer->data = grown;
        serializer->blocks = static_cast<uint16_t>(blocks);
    } else {
        // memmove: the source may overlap the free room of this very buffer.
        memmove(serializer->data + used, source, length);
    }
    // Moved only after the bytes are in place; the cast loses nothing because needed was held to
    // the 16-bit limit above.
    serializer->next_add = static_cast<uint16_t>(needed);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_serializerAddU8(corvelOsal_serializer_t* serializer, uint8_t value) {
    return corvelOsal_serializerAdd(serializer, &value, 1);
}

// Stored low byte first on every host: 0x0102 goes in as 02 01. corvelOsal_serializerPullU16
// undoes the same order.
corvelOsal_status_t corvelOsal_serializerAddU16(corvelOsal_serializer_t* serializer,
                                                uint16_t value) {
    uint8_t bytes[2];
    memcpy(bytes, &value, sizeof(bytes));
    if (!corvelOsal_endianIsLittleEndian()) {
        corvelOsal_endianSwap(bytes, sizeof(bytes));
    }
    return corvelOsal_serializerAdd(serializer, bytes, sizeof(bytes));
}

// Takes all of length or nothing: asking for more than is unread gives ERR_NO_DATA, with the read
// position and the destination untouched.
corvelOsal_status_t corvelOsal_serializerPull(corvelOsal_serializer_t* serializer,
                                              void* destination, uint32_t length) {
    if (serializer == nullptr || destination == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (length == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    if (length > static_cast<uint32_t>(serializer->next_add - serializer->next_pull)) {
        return CORVEL_OSAL_ERR_NO_DATA;
    }
    // A non-zero length that passed the check above means bytes were added, so data is not null
    // here.
    memcpy(destination, serializer->data + serializer->next_pull, length);
    serializer->next_pull = static_cast<uint16_t>(serializer->next_pull + length);
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_serializerPullU8(corvelOsal_serializer_t* serializer,
                                                uint8_t* destination) {
    return corvelOsal_serializerPull(serializer, destination, 1);
}

corvelOsal_status_t corvelOsal_serializerPullU16(corvelOsal_serializer_t* serializer,
                                                 uint16_t* destination) {
    // Checked here because the pull below sees only the local array and would consume two bytes
    // before a null destination was noticed.
    if (destination == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    uint8_t bytes[2];
    corvelOsal_status_t status = corvelOsal_serializerPull(serializer, bytes, sizeof(bytes));
    if (status != CORVEL_OSAL_OK) {
        return status;
    }
    if (!corvelOsal_endianIsLittleEndian()) {
        corvelOsal_endianSwap(bytes, sizeof(bytes));
    }
    memcpy(destination, bytes, sizeof(bytes));
    return CORVEL_OSAL_OK;
}

// Appends the source's unread bytes to the destination and leaves the source's read position
// alone. Source and destination may be the same serializer, which then holds its unread bytes
// twice.
corvelOsal_status_t corvelOsal_serializerCopy(corvelOsal_serializer_t* source,
                                              corvelOsal_serializer_t* destination) {
    if (source == nullptr || destination == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // This tests bytes ever added, not bytes left. A source that was filled and then fully pulled
    // passes it with size 0, and the add answers ERR_INVALID_PARAM.
    if (source->next_add == 0) {
        return CORVEL_OSAL_OK;
    }
    return corvelOsal_serializerAdd(destination, source->data + source->next_pull,
                                    corvelOsal_serializerSize(source));
}

// Replaces the content with its upper-case hex text, in a new buffer. It converts from the very
// first byte, including bytes already pulled, and rewinds the read position. A second call would
// encode the text itself: 0A becomes "0A", then "3041".
corvelOsal_status_t corvelOsal_serializerToString(corvelOsal_serializer_t* serializer) {
    if (serializer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    const uint32_t bytes = serializer->next_add;
    if (bytes == 0) {
        return CORVEL_OSAL_OK;
    }
    // The text takes two characters per byte and must stay addressable by 16-bit positions; the
    // content is kept, since a caller that cannot use the text still owns the message.
    const uint32_t textLength = bytes * 2;
    // The largest content that fits is 32767 bytes, giving 65534 characters; 32768 would need
    // 65536.
    if (textLength > kMaxContent) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    const uint32_t blocks = blocksFor(textLength);
    auto* text = static_cast<uint8_t*>(corvelOsal_heapMalloc(blocks * kBlock));
    if (text == nullptr) {
        return CORVEL_OSAL_ERR_NO_MEMORY;
    }
    // Zeroes the padding after the text, but text that fills its blocks exactly has no NUL behind
    // it, so readers should go by corvelOsal_serializerSize.
    memset(text, 0, blocks * kBlock);
    for (uint32_t i = 0; i < bytes; ++i) {
        putHexByte(serializer->data[i], reinterpret_cast<char*>(text) + 2 * i);
    }
    // The old buffer is released only after every byte has been converted from it; the failure
    // returns above leave it in place.
    corvelOsal_heapFree(serializer->data);
    serializer->data = text;
    serializer->blocks = static_cast<uint16_t>(blocks);
    serializer->next_add = static_cast<uint16_t>(textLength);
    serializer->next_pull = 0;
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutLe16(uint8_t* buffer, uint16_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Shifting works on the value, not on its memory layout, so the result is the same on any
    // host: 0x1234 is written as 34 12.
    for (int i = 0; i < 2; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutLe32(uint8_t* buffer, uint32_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    for (int i = 0; i < 4; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutLe64(uint8_t* buffer, uint64_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    for (int i = 0; i < 8; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutBe16(uint8_t* buffer, uint16_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Byte 0 takes the highest bits: 0x1234 is written as 12 34.
    for (int i = 0; i < 2; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * (1 - i)));
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutBe32(uint8_t* buffer, uint32_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    for (int i = 0; i < 4; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
    }
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_endianPutBe64(uint8_t* buffer, uint64_t value) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    for (int i = 0; i < 8; ++i) {
        buffer[i] = static_cast<uint8_t>(value >> (8 * (7 - i)));
    }
    return CORVEL_OSAL_OK;
}

// None of the get functions checks for null or has a way to report failure; the caller must supply
// as many readable bytes as the width names.
uint16_t corvelOsal_endianGetLe16(const uint8_t* buffer) {
    return static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
}

uint32_t corvelOsal_endianGetLe32(const uint8_t* buffer) {
    uint32_t value = 0;
    // Starts from the last byte, the most significant, and each step shifts it further up: 78 56
    // 34 12 builds 0x12, 0x1234, 0x123456, then 0x12345678.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | buffer[i];
    }
    return value;
}

uint64_t corvelOsal_endianGetLe64(const uint8_t* buffer) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | buffer[i];
    }
    return value;
}

uint16_t corvelOsal_endianGetBe16(const uint8_t* buffer) {
    return static_cast<uint16_t>((buffer[0] << 8) | buffer[1]);
}

uint32_t corvelOsal_endianGetBe32(const uint8_t* buffer) {
    // Same accumulation as the little-endian read but from the first byte, so 12 34 56 78 gives
    // 0x12345678.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | buffer[i];
    }
    return value;
}

uint64_t corvelOsal_endianGetBe64(const uint8_t* buffer) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | buffer[i];
    }
    return value;
}

// Reverses the bytes in place, which is what the 16-bit add and pull use on big-endian hosts. The
// ends meet in the middle: an odd length keeps its centre byte, and a length of 0 or 1 changes
// nothing.
corvelOsal_status_t corvelOsal_endianSwap(uint8_t* buffer, int32_t length) {
    if (buffer == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    for (int32_t low = 0, high = length - 1; low < high; ++low, --high) {
        uint8_t byte = buffer[low];
        buffer[low] = buffer[high];
        buffer[high] = byte;
    }
    return CORVEL_OSAL_OK;
}

int corvelOsal_endianIsLittleEndian(void) {
    const uint16_t probe = 1;
    uint8_t first;
    // The lowest-addressed byte of 0x0001 is 1 only when the low byte is stored first.
    memcpy(&first, &probe, 1);
    return first == 1 ? 1 : 0;
}

corvelOsal_status_t corvelOsal_stringUint8ToHexString(uint8_t value, char* output,
                                                      uint32_t output_length) {
    if (output == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Two digits and the NUL.
    if (output_length < 3) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    putHexByte(value, output);
    output[2] = '\0';
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_stringUint32ToHexString(uint32_t value, char* output,
                                                       uint32_t output_length) {
    if (output == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (output_length < 9) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    // Highest byte first and always eight digits, so 0x1A2B becomes "00001A2B".
    for (int i = 0; i < 4; ++i) {
        putHexByte(static_cast<uint8_t>(value >> (8 * (3 - i))), output + 2 * i);
    }
    output[8] = '\0';
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_stringBytesArrayToHexString(const uint8_t* data,
                                                           uint32_t data_length, char* output,
                                                           uint32_t output_length) {
    if (data == nullptr || output == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Computed in 64 bits: with a data_length of 0x80000000 a 32-bit doubling would wrap to 0 and
    // let any buffer through. Empty data needs just one byte and yields an empty string.
    if (static_cast<uint64_t>(output_length) < 2ull * data_length + 1) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    for (uint32_t i = 0; i < data_length; ++i) {
        putHexByte(data[i], output + 2ull * i);
    }
    output[2ull * data_length] = '\0';
    return CORVEL_OSAL_OK;
}

corvelOsal_status_t corvelOsal_stringHexStringToUint32(const char* text, uint32_t* value) {
    if (text == nullptr || value == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    // Nine characters are enough to tell an acceptable text from one that is too long, so a long
    // string is not scanned to its end.
    const size_t length = strnlen(text, 9);
    if (length > 8) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    // Pairs land in memory from the highest-addressed byte down, so on a little-endian host the
    // text reads as a big-endian number.
    auto* bytes = reinterpret_cast<uint8_t*>(value);
    // For "12345678" pair 0 puts 0x12 in bytes[3] and pair 3 puts 0x78 in bytes[0], which a
    // little-endian host reads as 0x12345678.
    for (size_t pair = 0; 2 * pair < length; ++pair) {
        if (!parsePair(text + 2 * pair, &bytes[3 - pair])) {
            return CORVEL_OSAL_ERR_BAD_FORMAT;
        }
    }
    return CORVEL_OSAL_OK;
}

// Writes one byte per pair, with no terminator and no count returned; the caller derives the count
// from the text length. Empty text succeeds and writes nothing.
corvelOsal_status_t corvelOsal_stringHexStringToBytesArray(const char* text, uint8_t* output,
                                                           uint32_t output_length) {
    if (text == nullptr || output == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    const size_t length = strlen(text);
    if (static_cast<uint64_t>(output_length) * 2 < length) {
        return CORVEL_OSAL_ERR_BUFFER_TOO_SMALL;
    }
    // Pairs are stored as they are parsed, so a failure leaves the earlier ones in output. "ABC"
    // with room for two bytes stores 0xAB, then 0x0C, and fails on the missing digit.
    for (size_t pair = 0; 2 * pair < length; ++pair) {
        if (!parsePair(text + 2 * pair, &output[pair])) {
            return CORVEL_OSAL_ERR_BAD_FORMAT;
        }
    }
    return CORVEL_OSAL_OK;
}

} // extern "C"
