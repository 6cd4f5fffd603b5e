// A byte string that travels in a parcel: its count, then the bytes in line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class ParcelByteArray : public android::Parcelable {
public:
    ParcelByteArray() = default;
    // Copies the bytes.
    ParcelByteArray(const std::vector<uint8_t>& bytes);
    // Default state, then readFromParcel; a failed read leaves the array empty.
    explicit ParcelByteArray(const android::Parcel* parcel);
    ~ParcelByteArray() override = default;

    ParcelByteArray(const ParcelByteArray&) = default;
    ParcelByteArray& operator=(const ParcelByteArray&) = default;

    // NO_MEMORY when the in-line space cannot be reserved.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel, for a negative count, or when the padded bytes are not all
    // present; the old bytes stay in those cases.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::vector<uint8_t> getBytes() const { return mBytes; }
    int32_t getSize() const { return static_cast<int32_t>(mBytes.size()); }

    // "{0x01  0xAB  }": every byte as 0x%02hhX followed by two spaces; "{}" when empty.
    std::string toString() const;

private:
    std::vector<uint8_t> mBytes;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
