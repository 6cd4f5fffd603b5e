/*
 * Carries a firmware component's version and name across binder, version first in both directions.
 * FirmwareInformation writes a presence marker ahead of each component it sends; that marker
 * belongs to the list format and is not handled here.
 */
#include <talvane/talvanekiro/FirmwareComponent.h>

namespace talvane {
namespace talvanekiro {

FirmwareComponent::FirmwareComponent() : version(0) {}
FirmwareComponent::FirmwareComponent(int version, android::String16 name)
    : version(version), name(std::move(name)) {}
FirmwareComponent::~FirmwareComponent() = default;

android::status_t FirmwareComponent::writeToParcel(android::Parcel* parcel) const {
    parcel->writeInt32(version);
    parcel->writeString16(name);
    return android::OK;
}

android::status_t FirmwareComponent::readFromParcel(const android::Parcel* parcel) {
    parcel->readInt32(&version);
    parcel->readString16(&name);
    return android::OK;
}

int FirmwareComponent::getVersion() const { return version; }
android::String16 FirmwareComponent::getName() const { return name; }

}  // namespace talvanekiro
}  // namespace talvane
