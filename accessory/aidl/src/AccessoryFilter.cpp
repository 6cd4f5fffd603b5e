/*
 * Carries a filter of product categories and app ids through a Parcel as a count of entries, each
 * entry being a tag, a value count and the values. Empty sets are left out when writing, so a
 * filter with neither set travels as the single number 0.
 */
#include <talvane/talvanekiro/AccessoryFilter.h>

namespace talvane {
namespace talvanekiro {

namespace {

void writeEntry(android::Parcel* parcel, int32_t tag, const std::unordered_set<int>& values) {
    parcel->writeInt32(tag);
    parcel->writeInt32(static_cast<int32_t>(values.size()));
    for (int value : values) parcel->writeInt32(value);
}

// Stops at the end of the data rather than trusting the count: a damaged count must not turn
// into billions of failed reads.
void readValues(const android::Parcel* parcel, int32_t count, std::unordered_set<int>* values) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (parcel->readInt32(&value) != android::OK) return;
        values->insert(value);
    }
}

}  // namespace

AccessoryFilter::AccessoryFilter() = default;

AccessoryFilter::AccessoryFilter(std::unordered_set<int> productCategories, std::unordered_set<int> appIds)
    : productCategories(std::move(productCategories)), appIds(std::move(appIds)) {}

AccessoryFilter::~AccessoryFilter() = default;

// With appIds {7} and no categories this writes 1, TAG_APP_IDS, 1, 7.
android::status_t AccessoryFilter::writeToParcel(android::Parcel* parcel) const {
    // The reader loops on this number, so it must match the writeEntry calls below, which test the
    // same two conditions.
    int32_t entries = (appIds.empty() ? 0 : 1) + (productCategories.empty() ? 0 : 1);
    parcel->writeInt32(entries);
    if (!appIds.empty()) writeEntry(parcel, TAG_APP_IDS, appIds);
    if (!productCategories.empty()) writeEntry(parcel, TAG_PRODUCT_CATEGORIES, productCategories);
    return android::OK;
}

// Values are added to what the sets already hold, and duplicates collapse. An entry count of zero
// or less adds nothing.
android::status_t AccessoryFilter::readFromParcel(const android::Parcel* parcel) {
    int32_t entries = 0;
    parcel->readInt32(&entries);
    for (int32_t i = 0; i < entries; ++i) {
        int32_t tag = 0;
        int32_t count = 0;
        parcel->readInt32(&tag);
        parcel->readInt32(&count);
        if (tag == TAG_APP_IDS) {
            readValues(parcel, count, &appIds);
        } else if (tag == TAG_PRODUCT_CATEGORIES) {
            readValues(parcel, count, &productCategories);
        } else {
            // An unknown tag ends the reading; entries already read are kept and the result is
            // still OK.
            break;
        }
    }
    return android::OK;
}

std::unordered_set<int> AccessoryFilter::getProductCategory() const { return productCategories; }
std::unordered_set<int> AccessoryFilter::getAppId() const { return appIds; }

}  // namespace talvanekiro
}  // namespace talvane
