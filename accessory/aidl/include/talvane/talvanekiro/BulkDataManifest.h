#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <cstdint>
#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// One entry of a bulk-data manifest: what a transfer is about.
class BulkDataManifest : public android::Parcelable {
public:
    BulkDataManifest();
    BulkDataManifest(const BulkDataManifest& other);
    BulkDataManifest(std::vector<uint8_t> identifier, int category);
    BulkDataManifest(std::vector<uint8_t> identifier, int category, std::vector<uint8_t> categorySpecificData);
    BulkDataManifest& operator=(const BulkDataManifest& other);
    ~BulkDataManifest() override;

    // Wire layout: int32 category, byte vector identifier, int32 length of the category-specific
    // data, and that data as a byte vector only when the length is not 0. Both return OK in every
    // case.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::vector<uint8_t> getIdentifier() const;
    int getCategory() const;
    std::vector<uint8_t> getCategorySpecificData() const;
    android::String16 toString() const;

private:
    std::vector<uint8_t> identifier;
    int32_t category;
    std::vector<uint8_t> categorySpecificData;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
