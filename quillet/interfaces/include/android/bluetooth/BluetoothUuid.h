// The Bluetooth base UUID and the expansion of over-the-air service UUIDs.
#pragma once

#include <cstdint>
#include <vector>

#include <android/os/ParcelUuid.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {

class BluetoothUuid {
public:
    BluetoothUuid() = delete;

    // 00000000-0000-1000-8000-00805F9B34FB, built when the library is loaded.
    static const android::os::ParcelUuid BASE_UUID;

    // 2 or 4 little-endian bytes expand over BASE_UUID; 16 bytes are a whole little-endian UUID.
    // Any other length logs one error line and gives the nil UUID.
    static android::os::ParcelUuid parseUuidFrom(const std::vector<uint8_t>& bytes);
};

} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
