// The parsed form of a device's raw advertising data (length, type, data structures).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <android/os/ParcelUuid.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace bluetooth {
namespace le {

class ScanRecord {
public:
    using ManufacturerDataMap = std::unordered_map<int32_t, std::vector<uint8_t>>;
    using ServiceDataMap = std::unordered_map<android::os::ParcelUuid, std::vector<uint8_t>,
                                              android::os::ParcelUuidHasher>;

    static constexpr int32_t NO_ADVERTISE_FLAGS = -1;
    static constexpr int32_t NO_TX_POWER_LEVEL = -2147483647 - 1;

    // The empty record: no flags, no TX power, nothing else.
    ScanRecord() = default;
    // Null pointers leave their field empty; the others are copied.
    ScanRecord(const std::vector<android::os::ParcelUuid>* serviceUuids,
               const ManufacturerDataMap* manufacturerData, const ServiceDataMap* serviceData,
               int32_t advertiseFlags, int32_t txPowerLevel, const std::string deviceName,
               const std::vector<uint8_t> bytes);
    ~ScanRecord() = default;

    ScanRecord(const ScanRecord&) = default;
    ScanRecord& operator=(const ScanRecord&) = default;

    // Never fails and never reads outside bytes: unknown structures are skipped, a structure
    // that runs past the end keeps only what is present, and fixed-width fields that do not fit
    // are dropped. Raw bytes are cut before a zero length byte that ends the structures.
    static ScanRecord parseFromBytes(std::vector<uint8_t> bytes);

    // Appends the uuidLength-wide UUIDs found in dataLength bytes at position to out and returns
    // the position after the last one. A UUID that would reach past the end of bytes is dropped.
    static int32_t parseServiceUuid(const std::vector<uint8_t>& bytes, int32_t position,
                                    int32_t dataLength, int32_t uuidLength,
                                    std::vector<android::os::ParcelUuid>& out);

    // The length bytes at start, clipped to bytes; empty when length is 0 or less.
    static std::vector<uint8_t> extractBytes(const std::vector<uint8_t>& bytes, int32_t start,
                                             int32_t length);

    int32_t advertiseFlags = NO_ADVERTISE_FLAGS;
    std::vector<android::os::ParcelUuid> serviceUuids;
    ManufacturerDataMap manufacturerData;
    ServiceDataMap serviceData;
    int32_t txPowerLevel = NO_TX_POWER_LEVEL;
    std::string deviceName;
    std::vector<uint8_t> bytes;
};

} // namespace le
} // namespace bluetooth
} // namespace android

#pragma GCC visibility pop
