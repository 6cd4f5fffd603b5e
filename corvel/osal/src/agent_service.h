// What the Vexo, Keel, BTLE and Kiro bridges share: finding the Corvel agent, the period of
// their reconnect attempts, and the agent's wire habit of carrying each byte in an int32.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include "corvel_osal.h"
#include "osal_log.h"

// Logs on behalf of another function: helpers that fail for a caller name the caller.
#define CORVEL_OSAL_LOG_AT(level, func, line, format, ...) \
    corvelOsal_log(CORVEL_OSAL_TAG, (level), "%s(L%d): " format, (func), (line), ##__VA_ARGS__)

namespace android {
namespace corvelagent {

extern const char kServiceName[];

// Time between two attempts to find or re-register with the agent: 3000 ms.
uint32_t retryPeriodMs();
#ifdef KIRO_TESTING
// Tests shorten the period so that reconnects are quick; 0 restores the shipped value. Only in
// the testing build of the library.
void setRetryPeriodMsForTesting(uint32_t period_ms);
#endif

// One lookup, waiting the service manager's bounded time; null when the agent is absent.
sp<IBinder> lookUp();
// Looks the agent up until it is found, logging each miss for `func` and waiting one retry
// period in between. Never gives up.
sp<IBinder> waitFor(const char* func, int line);

// Arms a reconnect timer for one retry period. When the platform refuses, it logs and tries
// again at once until it succeeds: a bridge without its timer would never reconnect.
void restartTimer(corvelOsal_timer_t* timer, const char* func, int line);

// Each byte travels as one int32 holding 0..255; readers keep the low 8 bits.
status_t writeBytes(Parcel* parcel, const uint8_t* bytes, size_t count);
status_t readBytes(const Parcel& parcel, uint8_t* bytes, size_t count);
// An int32 of which only the low 8 bits count (sizes and counts of at most 255).
status_t readLow8(const Parcel& parcel, uint32_t* value);

}  // namespace corvelagent
}  // namespace android
