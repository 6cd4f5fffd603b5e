// The two outcome records of the directive and event proxy service share one layout: int32 code,
// then int32 1 or 0 for retryable.
#pragma once

#include <cstdint>

#include <binder/Parcel.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace internal {

template <typename Code>
android::status_t writeOutcome(android::Parcel* parcel, Code code, bool retryable) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(static_cast<int32_t>(code));
    if (result == android::OK) result = parcel->writeInt32(retryable ? 1 : 0);
    return result;
}

// The code is stored as soon as it is read, so a failed flag read leaves the new code with the old
// flag; a failed code read changes nothing. Any flag value but 1 reads as not retryable.
template <typename Code>
android::status_t readOutcome(const android::Parcel* parcel, Code* code, bool* retryable) {
    if (parcel == nullptr) return android::BAD_VALUE;
    int32_t value = 0;
    android::status_t result = parcel->readInt32(&value);
    if (result != android::OK) return result;
    *code = static_cast<Code>(value);
    int32_t flag = 0;
    result = parcel->readInt32(&flag);
    if (result != android::OK) return result;
    *retryable = flag == 1;
    return android::OK;
}

} // namespace internal
} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
