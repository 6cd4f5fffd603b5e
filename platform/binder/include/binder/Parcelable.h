#pragma once

#include <utils/Errors.h>

namespace android {

class Parcel;

// A record that crosses binder by value: each side builds its own copy from the parcel.
class Parcelable {
public:
    virtual ~Parcelable() = default;

    Parcelable() = default;
    Parcelable(const Parcelable&) = default;
    Parcelable& operator=(const Parcelable&) = default;

    // Writes the fields in order. Returns OK or the first failing write's status.
    virtual status_t writeToParcel(Parcel* parcel) const = 0;
    // Reads the fields in the order writeToParcel wrote them. On failure the record may be
    // partly filled; callers discard it.
    virtual status_t readFromParcel(const Parcel* parcel) = 0;
};

}  // namespace android
