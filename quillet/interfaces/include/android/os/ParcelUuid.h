// A 128-bit UUID as the Bluetooth proxy service sends it: its own class name, then both halves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace android {
namespace os {

class ParcelUuid : public android::Parcelable {
public:
    // The nil UUID (0, 0), the empty value of every record that holds a UUID.
    ParcelUuid() = default;
    ParcelUuid(int64_t mostSigBits, int64_t leastSigBits);
    ~ParcelUuid() override = default;

    ParcelUuid(const ParcelUuid&) = default;
    ParcelUuid& operator=(const ParcelUuid&) = default;

    // Writes "android.os.ParcelUuid" as String16, then the most and the least significant half.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; BAD_TYPE (one error line, value unchanged) when the class name
    // read is another one; otherwise the status of the first failing read.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int64_t getMostSignificantBits() const { return mMostSigBits; }
    int64_t getLeastSignificantBits() const { return mLeastSigBits; }

    bool operator==(const ParcelUuid& other) const {
        return mMostSigBits == other.mMostSigBits && mLeastSigBits == other.mLeastSigBits;
    }
    bool operator!=(const ParcelUuid& other) const { return !(*this == other); }

    // Display form "0x%016llX-0x%016llX" (37 characters); fromString does not accept it.
    std::string toString() const;

    // Parses five hyphen-separated hexadecimal pieces; any malformed text logs one error line and
    // gives the nil UUID.
    static ParcelUuid fromString(const std::string& text);

private:
    int64_t mMostSigBits = 0;
    int64_t mLeastSigBits = 0;
};

// Hash for tables keyed by UUID: the low 32 bits of both halves XORed.
struct ParcelUuidHasher {
    size_t operator()(const ParcelUuid& uuid) const;
};

} // namespace os
} // namespace android

#pragma GCC visibility pop
