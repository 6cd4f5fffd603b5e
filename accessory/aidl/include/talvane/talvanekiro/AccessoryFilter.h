#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>

#include <unordered_set>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Restricts a discovery scan to product categories and app ids.
class AccessoryFilter : public android::Parcelable {
public:
    AccessoryFilter();
    AccessoryFilter(std::unordered_set<int> productCategories, std::unordered_set<int> appIds);
    ~AccessoryFilter() override;

    // Wire layout: int32 number of non-empty sets; then, when not empty, the app ids (int32 tag 1,
    // int32 count, elements) followed by the product categories (tag 2, count, elements).
    // Reading adds to the sets; an unknown tag ends the read. Both return OK in every case.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::unordered_set<int> getProductCategory() const;
    std::unordered_set<int> getAppId() const;

    static constexpr int32_t TAG_APP_IDS = 1;
    static constexpr int32_t TAG_PRODUCT_CATEGORIES = 2;

private:
    std::unordered_set<int> productCategories;
    std::unordered_set<int> appIds;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
