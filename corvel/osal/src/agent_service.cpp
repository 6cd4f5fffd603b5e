/*
 * Finds the agent's binder through the service manager and registers a callback binder and a death
 * recipient with it. Lookup and registration are separate steps: the binder that lookUp or waitFor
 * returns is what registerWithAgent takes. Waiting and timer restarts read one shared atomic
 * period, while startReconnectTimer uses the period its caller passes. The parcel helpers at the
 * end keep no state and hand the first failing Parcel status back.
 */
#include "agent_service.h"

#include <unistd.h>

#include <atomic>

#include <binder/IServiceManager.h>
#include <utils/String16.h>

namespace android {
namespace corvelagent {

const char kServiceName[] = "com.talvane.corvel.CorvelAgentSystemService";

namespace {

constexpr uint32_t kShippedRetryPeriodMs = 3000;
std::atomic<uint32_t> gRetryPeriodMs{kShippedRetryPeriodMs};

}  // namespace

uint32_t retryPeriodMs() { return gRetryPeriodMs.load(); }

#ifdef KIRO_TESTING
void setRetryPeriodMsForTesting(uint32_t period_ms) {
    gRetryPeriodMs.store(period_ms == 0 ? kShippedRetryPeriodMs : period_ms);
}
#endif

sp<IBinder> lookUp() {
    const sp<IServiceManager> sm = defaultServiceManager();
    if (sm == nullptr) return nullptr;
    return sm->getService(String16(kServiceName));
}

sp<IBinder> waitFor(const char* func, int line) {
    for (;;) {
        sp<IBinder> agent = lookUp();
        if (agent != nullptr) return agent;
        // Read afresh on each round, so a changed period applies from the next miss. The log
        // divides it down to whole seconds: 3000 prints 3, 500 prints 0, though the sleep still
        // lasts 500 ms.
        const uint32_t period = retryPeriodMs();
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_WARNING, func, line,
                           "get service failed. retrying in %u s. service = %s", period / 1000,
                           kServiceName);
        usleep(static_cast<useconds_t>(period) * 1000);
    }
}

void restartTimer(corvelOsal_timer_t* timer, const char* func, int line) {
    for (;;) {
        const corvelOsal_status_t status = corvelOsal_timeTimerStart(timer, retryPeriodMs());
        if (status == CORVEL_OSAL_OK) return;
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line,
                           "start reconnect timer failed. err = %d", status);
    }
}

corvelOsal_status_t registerWithAgent(const sp<IBinder>& agent, uint32_t registerCode,
                                      const sp<IBinder>& callback,
                                      const sp<IBinder::DeathRecipient>& recipient,
                                      const char* func, int line) {
    // Linked before the callback is handed over, so a death during the transaction is still
    // noticed. If linking fails there is no link to undo, hence the direct return.
    status_t status = agent->linkToDeath(recipient, nullptr, 0);
    if (status != OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "link to death failed. err = %d",
                           status);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    Parcel data;
    Parcel reply;
    status = data.writeStrongBinder(callback);
    if (status != OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "write parcel failed. err = %d",
                           status);
    } else {
        status = agent->transact(registerCode, data, &reply, 0);
        if (status != OK) {
            CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "transact failed. err = %d",
                               status);
        }
    }
    if (status != OK) {
        // The arguments must match those given to linkToDeath. A link left behind would make a
        // retry on the same proxy add a second one, and one death would then be reported twice.
        agent->unlinkToDeath(recipient, nullptr, 0);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    return CORVEL_OSAL_OK;
}

void startReconnectTimer(corvelOsal_timer_t* timer, uint32_t periodMs, const char* func,
                         int line) {
    const corvelOsal_status_t status = corvelOsal_timeTimerStart(timer, periodMs);
    if (status != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line,
                           "start reconnect timer failed. err = %d", status);
    }
}

// Three bytes take 12 bytes in the parcel; a count of 0 writes nothing and returns OK.
status_t writeBytes(Parcel* parcel, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const status_t status = parcel->writeInt32(bytes[i]);
        if (status != OK) return status;
    }
    return OK;
}

// On a short parcel the bytes read before the failure stay in the output, so callers must check
// the status.
status_t readBytes(const Parcel& parcel, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int32_t value = 0;
        const status_t status = parcel.readInt32(&value);
        if (status != OK) return status;
        // Higher bits are dropped, not rejected: 0x1FF becomes 0xFF and -1 becomes 255.
        bytes[i] = static_cast<uint8_t>(value & 0xff);
    }
    return OK;
}

// Leaves *value untouched when the read fails; a raw 0x105 yields 5.
status_t readLow8(const Parcel& parcel, uint32_t* value) {
    int32_t raw = 0;
    const status_t status = parcel.readInt32(&raw);
    if (status != OK) return status;
    *value = static_cast<uint32_t>(raw) & 0xffu;
    return OK;
}

}  // namespace corvelagent
}  // namespace android
