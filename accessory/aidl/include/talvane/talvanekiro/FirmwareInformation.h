#pragma once

#include <talvane/talvanekiro/FirmwareComponent.h>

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

// An accessory's firmware: its version, name and locale and its updatable components.
class FirmwareInformation : public android::Parcelable {
public:
    FirmwareInformation();
    FirmwareInformation(int version, android::String16 name, android::String16 locale);
    ~FirmwareInformation() override;

    // Wire layout: int32 version, String16 name, String16 locale, int32 component count, and only
    // when that count is at least 1 a typed list of the components (the count once more, then each
    // component as int32 1 and its own layout). Both return OK in every case; a damaged list leaves
    // the components read before the damage.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int getVersion() const;
    android::String16 getName() const;
    android::String16 getLocale() const;
    std::vector<FirmwareComponent> getComponents() const;
    int getComponentCount() const;
    void addComponent(FirmwareComponent component);

private:
    int32_t version;
    android::String16 name;
    android::String16 locale;
    std::vector<FirmwareComponent> components;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
