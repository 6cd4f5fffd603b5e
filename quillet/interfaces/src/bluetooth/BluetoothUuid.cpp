/*
 * Builds full 128-bit UUIDs from the little-endian bytes of an advertisement. Widths of 2 and 4
 * bytes are added onto BASE_UUID, while 16 bytes are taken as a whole UUID.
 */
#include <android/bluetooth/BluetoothUuid.h>

#include <android/log.h>

namespace android {
namespace bluetooth {

const android::os::ParcelUuid BluetoothUuid::BASE_UUID =
        android::os::ParcelUuid::fromString("00000000-0000-1000-8000-00805F9B34FB");

android::os::ParcelUuid BluetoothUuid::parseUuidFrom(const std::vector<uint8_t>& bytes) {
    const size_t length = bytes.size();
    if (length == 2 || length == 4) {
        uint64_t value = 0;
        for (size_t i = 0; i < length; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
        // The short value fills the top 32 bits: bytes 0F 18 give 0x180F, and so
        // 0000180F-0000-1000-8000-00805F9B34FB.
        const uint64_t most =
                static_cast<uint64_t>(BASE_UUID.getMostSignificantBits()) + (value << 32);
        return android::os::ParcelUuid(static_cast<int64_t>(most),
                                       BASE_UUID.getLeastSignificantBits());
    }
    if (length == 16) {
        uint64_t least = 0;
        uint64_t most = 0;
        // The bytes run from lowest to highest, so the first eight form the lower half.
        for (size_t i = 0; i < 8; ++i) {
            least |= static_cast<uint64_t>(bytes[i]) << (8 * i);
            most |= static_cast<uint64_t>(bytes[8 + i]) << (8 * i);
        }
        return android::os::ParcelUuid(static_cast<int64_t>(most), static_cast<int64_t>(least));
    }
    // Other lengths, zero included, end here with a default UUID.
    __android_log_print(ANDROID_LOG_ERROR, "BluetoothUuid", "parseUuidFrom:invalidLength=%d",
                        static_cast<int>(length));
    return android::os::ParcelUuid();
}

} // namespace bluetooth
} // namespace android
