#include <com/talvane/quillet/interfaces/KeelAuthTokenResponse.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

KeelAuthTokenResponse::KeelAuthTokenResponse(const ErrorCode& code, const std::string& token,
                                             int64_t expiry)
    : mCode(code), mToken(token), mExpiry(expiry) {}

android::status_t KeelAuthTokenResponse::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(static_cast<int32_t>(mCode));
    if (result == android::OK) result = parcel->writeString16(internal::toUtf16(mToken));
    if (result == android::OK) result = parcel->writeInt64(mExpiry);
    return result;
}

android::status_t KeelAuthTokenResponse::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    // The value-returning reads give 0 or an empty text for missing data; the peer's reader
    // accepts a short record the same way.
    mCode = static_cast<ErrorCode>(parcel->readInt32());
    mToken = internal::toUtf8(parcel->readString16());
    mExpiry = parcel->readInt64();
    return android::OK;
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
