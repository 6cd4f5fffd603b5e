/*
 * Decodes the raw bytes of a Bluetooth LE advertisement into flags, power level, name, service
 * UUIDs and data maps. The bytes are a chain of structures, each made of a length, a type and its
 * data, and parseFromBytes walks it from front to back, handing slices to extractBytes and
 * parseServiceUuid. Lengths come from the radio and may promise more than is there, so reads are
 * held to the real size of the buffer. Unknown types are stepped over.
 */
#include <android/bluetooth/le/ScanRecord.h>

#include <algorithm>

#include <android/bluetooth/BluetoothUuid.h>

namespace android {
namespace bluetooth {
namespace le {
namespace {

// Advertising data types that the record keeps.
constexpr uint8_t kFlags = 0x01;
constexpr uint8_t kUuid16Incomplete = 0x02;
constexpr uint8_t kUuid16Complete = 0x03;
constexpr uint8_t kUuid32Incomplete = 0x04;
constexpr uint8_t kUuid32Complete = 0x05;
constexpr uint8_t kUuid128Incomplete = 0x06;
constexpr uint8_t kUuid128Complete = 0x07;
constexpr uint8_t kLocalNameShort = 0x08;
constexpr uint8_t kLocalNameComplete = 0x09;
constexpr uint8_t kTxPowerLevel = 0x0A;
constexpr uint8_t kServiceData16 = 0x16;
constexpr uint8_t kManufacturerData = 0xFF;

constexpr int32_t kUuid16Bytes = 2;
constexpr int32_t kUuid32Bytes = 4;
constexpr int32_t kUuid128Bytes = 16;

} // namespace

ScanRecord::ScanRecord(const std::vector<android::os::ParcelUuid>* serviceUuids,
                       const ManufacturerDataMap* manufacturerData,
                       const ServiceDataMap* serviceData, int32_t advertiseFlags,
                       int32_t txPowerLevel, const std::string deviceName,
                       const std::vector<uint8_t> bytes)
    : advertiseFlags(advertiseFlags),
      txPowerLevel(txPowerLevel),
      deviceName(deviceName),
      bytes(bytes) {
    // The pointed-to containers are copied, so they need to live only as long as this call. A null
    // pointer leaves the field as it was default-built.
    if (serviceUuids != nullptr) this->serviceUuids = *serviceUuids;
    if (manufacturerData != nullptr) this->manufacturerData = *manufacturerData;
    if (serviceData != nullptr) this->serviceData = *serviceData;
}

std::vector<uint8_t> ScanRecord::extractBytes(const std::vector<uint8_t>& bytes, int32_t start,
                                              int32_t length) {
    if (length <= 0 || start < 0) return {};
    const size_t first = static_cast<size_t>(start);
    if (first >= bytes.size()) return {};
    // Clips the slice to the buffer: with 5 bytes, start 3 and length 4, the result is the bytes
    // at 3 and 4.
    const size_t last = std::min(bytes.size(), first + static_cast<size_t>(length));
    return std::vector<uint8_t>(bytes.begin() + first, bytes.begin() + last);
}

// Appends the UUIDs to out, so several structures can add to one list, and returns the position
// just after the last UUID taken.
int32_t ScanRecord::parseServiceUuid(const std::vector<uint8_t>& bytes, int32_t position,
                                     int32_t dataLength, int32_t uuidLength,
                                     std::vector<android::os::ParcelUuid>& out) {
    if (uuidLength <= 0 || position < 0) return position;
    // A length that is not a multiple of the width still takes a last whole UUID from the bytes
    // that follow, as long as they are there.
    while (dataLength > 0 &&
           static_cast<int64_t>(position) + uuidLength <= static_cast<int64_t>(bytes.size())) {
        out.push_back(BluetoothUuid::parseUuidFrom(extractBytes(bytes, position, uuidLength)));
        position += uuidLength;
        dataLength -= uuidLength;
    }
    return position;
}

ScanRecord ScanRecord::parseFromBytes(std::vector<uint8_t> bytes) {
    int32_t advertiseFlags = NO_ADVERTISE_FLAGS;
    int32_t txPowerLevel = NO_TX_POWER_LEVEL;
    std::string deviceName;
    std::vector<android::os::ParcelUuid> serviceUuids;
    ManufacturerDataMap manufacturerData;
    ServiceDataMap serviceData;

    const size_t size = bytes.size();
    bool endedByZeroLength = false;
    size_t position = 0;
    while (position < size) {
        // The length counts the type byte and the data but not itself, hence the minus one for the
        // data and the plus one for the step to the next structure.
        const uint8_t length = bytes[position];
        if (length == 0) {
            endedByZeroLength = true;
            break;
        }
        // A type byte past the end means there is no structure left to read.
        if (position + 1 >= size) break;
        const uint8_t type = bytes[position + 1];
        // The check above leaves position + 1 below size, so dataStart is at most size and the
        // subtraction for present cannot wrap.
        const size_t dataStart = position + 2;
        const int32_t dataLength = length - 1;
        // Bytes of this structure that are actually present; fields that need more are dropped.
        const size_t present = std::min(static_cast<size_t>(dataLength), size - dataStart);
        const auto start = static_cast<int32_t>(dataStart);

        switch (type) {
        case kFlags:
            // The structure may end at the type byte as the last byte of the buffer, and then
            // dataStart equals size.
            if (dataStart < size) advertiseFlags = bytes[dataStart];
            break;
        case kUuid16Incomplete:
        case kUuid16Complete:
            parseServiceUuid(bytes, start, dataLength, kUuid16Bytes, serviceUuids);
            break;
        case kUuid32Incomplete:
        case kUuid32Complete:
            parseServiceUuid(bytes, start, dataLength, kUuid32Bytes, serviceUuids);
            break;
        case kUuid128Incomplete:
        case kUuid128Complete:
            parseServiceUuid(bytes, start, dataLength, kUuid128Bytes, serviceUuids);
            break;
        case kLocalNameShort:
        case kLocalNameComplete:
            // Short and complete names share one field, so the later structure in the buffer wins.
            deviceName.assign(bytes.begin() + dataStart, bytes.begin() + dataStart + present);
            break;
        case kTxPowerLevel:
            // The power level is signed: 0xF4 is read as -12.
            if (dataStart < size) txPowerLevel = static_cast<int8_t>(bytes[dataStart]);
            break;
        case kServiceData16:
            if (dataStart + kUuid16Bytes <= size) {
                const android::os::ParcelUuid uuid =
                        BluetoothUuid::parseUuidFrom(extractBytes(bytes, start, kUuid16Bytes));
                // Of the length, one byte is the type and two are the UUID, which leaves length -
                // 3 for the payload. A length of 3 or less gives an empty payload. A repeated UUID
                // replaces the earlier entry.
                serviceData[uuid] = extractBytes(bytes, start + kUuid16Bytes, length - 3);
            }
            break;
        case kManufacturerData:
            if (dataStart + 2 <= size) {
                // The id has its low byte first: 34 12 gives 52 + 256 * 18 = 4660, or 0x1234.
                // Unlike the assignment for service data, emplace does not overwrite an entry
                // already stored.
                const int32_t id = bytes[dataStart] + 256 * bytes[dataStart + 1];
                manufacturerData.emplace(id, extractBytes(bytes, start + 2, length - 3));
            }
            break;
        default:
            break;
        }
        position += static_cast<size_t>(length) + 1;
    }

    // Drops the zero padding: 02 01 06 03 03 0F 18 00 stops at position 7 and keeps 7 bytes. The
    // flag is needed because a cut-off last structure can push position past the end, where resize
    // would add bytes instead.
    if (endedByZeroLength) bytes.resize(position);
    return ScanRecord(serviceUuids.empty() ? nullptr : &serviceUuids, &manufacturerData,
                      &serviceData, advertiseFlags, txPowerLevel, deviceName, bytes);
}

} // namespace le
} // namespace bluetooth
} // namespace android
