// The outcome of an event, reported by the directive and event proxy service.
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

class SimProxyEventResult : public android::Parcelable {
public:
    // The service defines the values; every int32 is carried unchanged.
    enum SimProxyEventResultCode : int32_t {};

    SimProxyEventResult() = default;
    SimProxyEventResult(const SimProxyEventResultCode& code, bool retryable);
    ~SimProxyEventResult() override = default;

    SimProxyEventResult(const SimProxyEventResult&) = default;
    SimProxyEventResult& operator=(const SimProxyEventResult&) = default;

    // int32 code, int32 1 or 0.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; a failed code read changes nothing; retryable is true only for
    // the value 1.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    SimProxyEventResultCode getCode() const { return mCode; }
    bool isRetryable() const { return mRetryable; }

private:
    SimProxyEventResultCode mCode = SimProxyEventResultCode(0);
    bool mRetryable = false;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
