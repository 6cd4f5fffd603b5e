/*
 * Pairs an event's result code with a retryable flag and leaves the null check, the reading and
 * the writing to the shared templates, so the wire layout is changed there and not here.
 */
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>

#include "OutcomeWire.h"

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

SimProxyEventResult::SimProxyEventResult(const SimProxyEventResultCode& code, bool retryable)
    : mCode(code), mRetryable(retryable) {}

android::status_t SimProxyEventResult::writeToParcel(android::Parcel* parcel) const {
    return internal::writeOutcome(parcel, mCode, mRetryable);
}

android::status_t SimProxyEventResult::readFromParcel(const android::Parcel* parcel) {
    return internal::readOutcome(parcel, &mCode, &mRetryable);
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
