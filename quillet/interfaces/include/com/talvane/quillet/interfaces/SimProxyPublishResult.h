// The outcome of a capability publication, reported by the directive and event proxy service.
#pragma once

#include <cstdint>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class SimProxyPublishResult : public android::Parcelable {
public:
    // The service defines the values; every int32 is carried unchanged.
    enum SimProxyPublishResultCode : int32_t {};

    SimProxyPublishResult() = default;
    SimProxyPublishResult(const SimProxyPublishResultCode& code, bool retryable);
    ~SimProxyPublishResult() override = default;

    SimProxyPublishResult(const SimProxyPublishResult&) = default;
    SimProxyPublishResult& operator=(const SimProxyPublishResult&) = default;

    // int32 code, int32 1 or 0.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; a failed code read changes nothing; retryable is true only for
    // the value 1.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    SimProxyPublishResultCode getCode() const { return mCode; }
    bool isRetryable() const { return mRetryable; }

private:
    SimProxyPublishResultCode mCode = SimProxyPublishResultCode(0);
    bool mRetryable = false;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
