#pragma once

#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/String16.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// One updatable part of an accessory's firmware.
class FirmwareComponent : public android::Parcelable {
public:
    FirmwareComponent();
    FirmwareComponent(int version, android::String16 name);
    ~FirmwareComponent() override;

    // Wire layout: int32 version, String16 name. Both return OK in every case.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int getVersion() const;
    android::String16 getName() const;

private:
    int32_t version;
    android::String16 name;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
