#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

SimProxyPublishResult::SimProxyPublishResult(const SimProxyPublishResultCode& code, bool retryable)
    : mCode(code), mRetryable(retryable) {}

android::status_t SimProxyPublishResult::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(static_cast<int32_t>(mCode));
    if (result == android::OK) result = parcel->writeInt32(mRetryable ? 1 : 0);
    return result;
}

android::status_t SimProxyPublishResult::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    int32_t code = 0;
    android::status_t result = parcel->readInt32(&code);
    if (result != android::OK) return result;
    mCode = static_cast<SimProxyPublishResultCode>(code);
    int32_t retryable = 0;
    result = parcel->readInt32(&retryable);
    if (result != android::OK) return result;
    mRetryable = retryable == 1;
    return android::OK;
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
