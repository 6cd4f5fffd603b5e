#include <talvane/talvanekiro/FirmwareInformation.h>

#include <algorithm>
#include <limits>

namespace talvane {
namespace talvanekiro {

namespace {

// The smallest a component can be on the wire: presence marker, version and a string's length.
constexpr size_t kMinComponentBytes = 3 * sizeof(int32_t);

void writeComponentList(android::Parcel* parcel, const std::vector<FirmwareComponent>& components) {
    if (components.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
    if (parcel->writeInt32(static_cast<int32_t>(components.size())) != android::OK) return;
    for (const FirmwareComponent& component : components) {
        if (parcel->writeInt32(1) != android::OK) return;
        if (component.writeToParcel(parcel) != android::OK) return;
    }
}

// The list's own count decides the number of components; each is read in turn until one fails.
// The count is believed only as far as the remaining data could hold it, so a damaged count
// cannot make a huge allocation.
void readComponentList(const android::Parcel* parcel, std::vector<FirmwareComponent>* components) {
    int32_t count = 0;
    if (parcel->readInt32(&count) != android::OK || count < 0) return;
    size_t fits = parcel->dataAvail() / kMinComponentBytes;
    components->resize(std::min(static_cast<size_t>(count), fits));
    for (FirmwareComponent& component : *components) {
        int32_t present = 0;
        if (parcel->readInt32(&present) != android::OK || present == 0) return;
        if (component.readFromParcel(parcel) != android::OK) return;
    }
}

}  // namespace

FirmwareInformation::FirmwareInformation() : version(0) {}
FirmwareInformation::FirmwareInformation(int version, android::String16 name, android::String16 locale)
    : version(version), name(std::move(name)), locale(std::move(locale)) {}
FirmwareInformation::~FirmwareInformation() = default;

android::status_t FirmwareInformation::writeToParcel(android::Parcel* parcel) const {
    parcel->writeInt32(version);
    parcel->writeString16(name);
    parcel->writeString16(locale);
    parcel->writeInt32(static_cast<int32_t>(components.size()));
    if (!components.empty()) writeComponentList(parcel, components);
    return android::OK;
}

android::status_t FirmwareInformation::readFromParcel(const android::Parcel* parcel) {
    parcel->readInt32(&version);
    parcel->readString16(&name);
    parcel->readString16(&locale);
    int32_t count = 0;
    parcel->readInt32(&count);
    if (count >= 1) readComponentList(parcel, &components);
    return android::OK;
}

int FirmwareInformation::getVersion() const { return version; }
android::String16 FirmwareInformation::getName() const { return name; }
android::String16 FirmwareInformation::getLocale() const { return locale; }
std::vector<FirmwareComponent> FirmwareInformation::getComponents() const { return components; }
int FirmwareInformation::getComponentCount() const { return static_cast<int>(components.size()); }
void FirmwareInformation::addComponent(FirmwareComponent component) { components.push_back(std::move(component)); }

}  // namespace talvanekiro
}  // namespace talvane
