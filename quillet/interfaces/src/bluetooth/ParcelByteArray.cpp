/*
 * Holds a byte array and moves it through a Parcel as a 32-bit count followed by the raw bytes. An
 * empty array is the count 0 with nothing after it, and both directions return early in that case.
 */
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>

#include <cstdio>
#include <cstring>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

ParcelByteArray::ParcelByteArray(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}

ParcelByteArray::ParcelByteArray(const android::Parcel* parcel) {
    readFromParcel(parcel);
}

android::status_t ParcelByteArray::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    // The count travels as a signed 32-bit value, so a larger size could not be represented.
    if (mBytes.size() > static_cast<size_t>(INT32_MAX)) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(static_cast<int32_t>(mBytes.size()));
    if (result != android::OK || mBytes.empty()) return result;
    void* space = parcel->writeInplace(mBytes.size());
    if (space == nullptr) return android::NO_MEMORY;
    memcpy(space, mBytes.data(), mBytes.size());
    return android::OK;
}

android::status_t ParcelByteArray::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    // A failed count read counts as an empty array, as the peer's reader does.
    const int32_t count = parcel->readInt32();
    // The count comes from the sender, so it is held against the bytes left before it sizes
    // anything: 10 with 4 bytes left gives BAD_VALUE, and mBytes keeps its old content.
    if (count < 0 || static_cast<size_t>(count) > parcel->dataAvail()) return android::BAD_VALUE;
    if (count == 0) {
        mBytes.clear();
        return android::OK;
    }
    const void* bytes = parcel->readInplace(static_cast<size_t>(count));
    if (bytes == nullptr) return android::BAD_VALUE;
    const auto* first = static_cast<const uint8_t*>(bytes);
    mBytes.assign(first, first + count);
    return android::OK;
}

std::string ParcelByteArray::toString() const {
    std::string text = "{";
    char piece[8];
    for (uint8_t byte : mBytes) {
        // Bytes 01 and FF come out as {0x01  0xFF  }, with two blanks after each.
        snprintf(piece, sizeof(piece), "0x%02hhX ", byte);
        text += piece;
        text += ' ';
    }
    text += '}';
    return text;
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
