/*
 * Carries the count and device address that accompany the service list in both directions of
 * getServices. Writing and reading use the same field order, and the address is held as UTF-8 but
 * sent as UTF-16.
 */
#include <com/talvane/quillet/interfaces/internal/AndroidBTProxyGetServicesMetadata.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace internal {

AndroidBTProxyGetServicesMetadata::AndroidBTProxyGetServicesMetadata(
        int32_t numServices, const std::string& deviceAddress)
    : numServices(numServices), deviceAddress(deviceAddress) {}

android::status_t AndroidBTProxyGetServicesMetadata::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(numServices);
    if (result == android::OK) result = parcel->writeString16(toUtf16(deviceAddress));
    return result;
}

android::status_t AndroidBTProxyGetServicesMetadata::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->readInt32(&numServices);
    if (result != android::OK) return result;
    // The address is read into a local first, so on a failed read deviceAddress keeps its old
    // text, while numServices has already been replaced.
    android::String16 address;
    result = parcel->readString16(&address);
    if (result != android::OK) return result;
    deviceAddress = toUtf8(address);
    return android::OK;
}

} // namespace internal
} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
