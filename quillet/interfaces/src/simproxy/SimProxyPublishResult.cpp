/*
 * Gives the publish outcome a type and a code type of its own over the shared wire templates, so a
 * change to those alters this record and the event result together.
 */
#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>

#include "OutcomeWire.h"

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

SimProxyPublishResult::SimProxyPublishResult(const SimProxyPublishResultCode& code, bool retryable)
    : mCode(code), mRetryable(retryable) {}

android::status_t SimProxyPublishResult::writeToParcel(android::Parcel* parcel) const {
    return internal::writeOutcome(parcel, mCode, mRetryable);
}

android::status_t SimProxyPublishResult::readFromParcel(const android::Parcel* parcel) {
    return internal::readOutcome(parcel, &mCode, &mRetryable);
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
