#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <vector>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Two lists of feature properties of an accessory, opaque to the client.
class FeaturePropertySet : public android::Parcelable {
public:
    FeaturePropertySet();
    FeaturePropertySet(const FeaturePropertySet& other);
    FeaturePropertySet(std::vector<int> firstList, std::vector<int> secondList);
    FeaturePropertySet& operator=(const FeaturePropertySet& other);
    ~FeaturePropertySet() override;

    // Wire layout: int32 count and elements of firstList, then of secondList. Reading appends to
    // the lists already held. Both return OK in every case.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    android::String16 toString() const;

private:
    std::vector<int> firstList;
    std::vector<int> secondList;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
