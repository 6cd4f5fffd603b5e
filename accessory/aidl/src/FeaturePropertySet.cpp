/*
 * Carries two lists of ints across binder, each sent as a count followed by its values. The first
 * list goes before the second on both sides, and since nothing on the wire tells them apart, that
 * order must stay the same in writeToParcel() and readFromParcel().
 */
#include <talvane/talvanekiro/FeaturePropertySet.h>

namespace talvane {
namespace talvanekiro {

namespace {

// {4, 9} is written as 2, 4, 9; an empty list is written as a single 0.
void writeList(android::Parcel* parcel, const std::vector<int>& list) {
    parcel->writeInt32(static_cast<int32_t>(list.size()));
    for (int value : list) parcel->writeInt32(value);
}

// Appends at most what the data holds: a damaged count must not grow the list without bound.
void readList(const android::Parcel* parcel, std::vector<int>* list) {
    // Starting from 0 means a failed read adds nothing; a negative count also skips the loop.
    int32_t count = 0;
    parcel->readInt32(&count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (parcel->readInt32(&value) != android::OK) return;
        list->push_back(value);
    }
}

}  // namespace

FeaturePropertySet::FeaturePropertySet() = default;
FeaturePropertySet::FeaturePropertySet(const FeaturePropertySet& other) = default;
FeaturePropertySet::FeaturePropertySet(std::vector<int> firstList, std::vector<int> secondList)
    : firstList(std::move(firstList)), secondList(std::move(secondList)) {}
FeaturePropertySet& FeaturePropertySet::operator=(const FeaturePropertySet& other) = default;
FeaturePropertySet::~FeaturePropertySet() = default;

android::status_t FeaturePropertySet::writeToParcel(android::Parcel* parcel) const {
    writeList(parcel, firstList);
    writeList(parcel, secondList);
    return android::OK;
}

android::status_t FeaturePropertySet::readFromParcel(const android::Parcel* parcel) {
    readList(parcel, &firstList);
    readList(parcel, &secondList);
    return android::OK;
}

// Gives a fixed label, not the contents of the lists.
android::String16 FeaturePropertySet::toString() const { return android::String16("FeaturePropertySet"); }

}  // namespace talvanekiro
}  // namespace talvane
