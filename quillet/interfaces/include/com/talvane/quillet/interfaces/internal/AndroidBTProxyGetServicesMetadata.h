// What comes back with a service list: how many entries are valid, and for which device.
#pragma once

#include <cstdint>
#include <string>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace internal {

class AndroidBTProxyGetServicesMetadata : public android::Parcelable {
public:
    AndroidBTProxyGetServicesMetadata() = default;
    AndroidBTProxyGetServicesMetadata(int32_t numServices, const std::string& deviceAddress);
    ~AndroidBTProxyGetServicesMetadata() override = default;

    AndroidBTProxyGetServicesMetadata(const AndroidBTProxyGetServicesMetadata&) = default;
    AndroidBTProxyGetServicesMetadata& operator=(const AndroidBTProxyGetServicesMetadata&) =
            default;

    // int32 numServices, String16 deviceAddress.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; otherwise the first failing read, keeping what was read.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    int32_t numServices = 0;
    std::string deviceAddress;
};

} // namespace internal
} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
