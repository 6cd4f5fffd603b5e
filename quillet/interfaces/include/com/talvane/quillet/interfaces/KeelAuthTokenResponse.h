// The answer to a Keel authentication token request.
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

class KeelAuthTokenResponse : public android::Parcelable {
public:
    // The service defines the values; every int32 is carried unchanged.
    enum ErrorCode : int32_t {};

    KeelAuthTokenResponse() = default;
    KeelAuthTokenResponse(const ErrorCode& code, const std::string& token, int64_t expiry);
    ~KeelAuthTokenResponse() override = default;

    KeelAuthTokenResponse(const KeelAuthTokenResponse&) = default;
    KeelAuthTokenResponse& operator=(const KeelAuthTokenResponse&) = default;

    // int32 code, String16 token, int64 expiry.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; otherwise OK: data missing from the parcel reads as 0 or as an
    // empty token.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    ErrorCode getCode() const { return mCode; }
    void setCode(const ErrorCode& code) { mCode = code; }
    std::string getTokenStr() const { return mToken; }
    int64_t getTokenExpiryInSecs() const { return mExpiry; }

private:
    ErrorCode mCode = ErrorCode(0);
    std::string mToken;
    int64_t mExpiry = 0;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
