// What the Vexo, Keel, BTLE and Kiro bridges share: finding the Corvel agent, the period of
// their reconnect attempts, the link to the agent (registration, initialisation, reconnect,
// death), and the agent's wire habit of carrying each byte in an int32.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <new>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>

#include "corvel_osal.h"
#include "osal_log.h"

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

// Links the death recipient to `agent` and hands it the callback binder (registerCode). On
// failure the link is undone, so a later attempt starts clean. Logs for `func`.
corvelOsal_status_t registerWithAgent(const sp<IBinder>& agent, uint32_t registerCode,
                                      const sp<IBinder>& callback,
                                      const sp<IBinder::DeathRecipient>& recipient,
                                      const char* func, int line);

// Arms a reconnect timer after a death; a refusal is logged, and the bridge then stays without
// its agent.
void startReconnectTimer(corvelOsal_timer_t* timer, uint32_t periodMs, const char* func,
                         int line);

// The texts of a failed allocation of the callback binder and of the death recipient.
struct AllocationTexts {
    const char* callbackFailed;
    const char* recipientFailed;
};

// What each of the three bridges keeps about its agent link, all guarded by `lock`. The
// functions below are the steps they share.
template <typename Callback, typename Recipient>
struct AgentLink {
    std::mutex lock;
    bool initialized = false;
    bool reconnecting = false;  // a reconnect attempt is under way
    sp<IBinder> agent;          // null while the agent is gone
    sp<Callback> callback;
    sp<Recipient> deathRecipient;
    corvelOsal_timer_t timer{};
};

// The BTLE and Kiro bridges' module: the link, and the caller's callback table, which is in
// place from just before the registration.
template <typename Callback, typename Recipient, typename Callbacks>
struct CallbackModule : AgentLink<Callback, Recipient> {
    bool initializing = false;
    Callbacks callbacks{};
};

// A bridge's module, never destroyed: binder and timer threads may still reach it while the
// process exits.
template <typename Module>
Module& leakedModule() {
    static Module* module = new Module;
    return *module;
}

// The start of a BTLE or Kiro initialisation: refuses a second one (alreadyText), marks this
// one as under way, then waits for the agent and publishes it in *agent and the module.
template <typename Module>
corvelOsal_status_t beginInit(Module& m, const char* alreadyText, sp<IBinder>* agent,
                              const char* func, int line) {
    {
        std::lock_guard<std::mutex> guard(m.lock);
        if (m.initialized || m.initializing) {
            CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "%s", alreadyText);
            return CORVEL_OSAL_ERR_ALREADY_INITIALIZED;
        }
        m.initializing = true;
    }
    *agent = waitFor(func, line);
    std::lock_guard<std::mutex> guard(m.lock);
    m.agent = *agent;
    return CORVEL_OSAL_OK;
}

// The middle of initialisation, once the agent was found: creates the reconnect timer, makes
// the callback binder and the death recipient, puts them in the module (with whatever
// prepareLocked adds, under the lock) and registers with the agent. The lock is not held
// through the registration: the agent may call the callback binder back within it, and that
// path takes the lock. On failure the timer is deleted again.
template <typename Callback, typename Recipient, typename Module, typename PrepareLocked>
corvelOsal_status_t linkToAgent(Module& m, const sp<IBinder>& agent,
                                corvelOsal_timerCallback_t timerCallback, uint32_t registerCode,
                                const AllocationTexts& texts,
                                PrepareLocked&& prepareLocked, const char* func, int line) {
    corvelOsal_status_t status = corvelOsal_timeTimerCreate(
        &m.timer, CORVEL_OSAL_CLOCK_MONOTONIC, CORVEL_OSAL_TIMER_ONE_SHOT, timerCallback, nullptr);
    if (status != CORVEL_OSAL_OK) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "create timer failed. err = %d",
                           status);
        return status;
    }
    sp<Callback> callback = new (std::nothrow) Callback();
    sp<Recipient> recipient;
    if (callback == nullptr) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "%s", texts.callbackFailed);
        status = CORVEL_OSAL_ERR_NO_MEMORY;
    } else {
        recipient = new (std::nothrow) Recipient();
        if (recipient == nullptr) {
            CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "%s", texts.recipientFailed);
            status = CORVEL_OSAL_ERR_NO_MEMORY;
        }
    }
    if (status == CORVEL_OSAL_OK) {
        {
            std::lock_guard<std::mutex> guard(m.lock);
            m.callback = callback;
            m.deathRecipient = recipient;
            prepareLocked();
        }
        status = registerWithAgent(agent, registerCode, IInterface::asBinder(callback), recipient,
                                   func, line);
    }
    if (status != CORVEL_OSAL_OK) corvelOsal_timeTimerDelete(&m.timer);
    return status;
}

// The end of initialisation, under the lock: endLocked(failed) settles the bridge's own state
// first. A failed one leaves the bridge as it was before; a good one starts the binder pool
// for the agent's calls, and when the agent died while the registration was under way,
// reconnects as after any death.
template <typename Module, typename EndLocked>
corvelOsal_status_t finishInit(Module& m, corvelOsal_status_t status, EndLocked&& endLocked,
                               const char* initializedText, const char* func, int line) {
    std::lock_guard<std::mutex> guard(m.lock);
    endLocked(status != CORVEL_OSAL_OK);
    if (status != CORVEL_OSAL_OK) {
        m.agent.clear();
        m.callback.clear();
        m.deathRecipient.clear();
        return status;
    }
    ProcessState::self()->startThreadPool();
    m.initialized = true;
    CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_INFO, func, line, "%s", initializedText);
    if (m.agent == nullptr) restartTimer(&m.timer, func, line);
    return CORVEL_OSAL_OK;
}

// What a BTLE or Kiro initialisation says: a second one, a failed allocation, and success.
struct InitTexts {
    const char* already;
    AllocationTexts allocation;
    const char* initialized;
};

// The whole BTLE or Kiro initialisation: both keep the caller's callback table in the module,
// in place before the registration so that an event the agent sends as soon as it knows the
// callback binder is not refused, and cleared again when the initialisation fails.
template <typename Callback, typename Recipient, typename Module, typename Callbacks>
corvelOsal_status_t initWithCallbacks(Module& m, const Callbacks* callbacks,
                                      const InitTexts& texts,
                                      corvelOsal_timerCallback_t timerCallback,
                                      uint32_t registerCode, const char* func, int line) {
    if (callbacks == nullptr) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_ERROR, func, line, "invalid parameter(s)");
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    sp<IBinder> agent;
    const corvelOsal_status_t begun = beginInit(m, texts.already, &agent, func, line);
    if (begun != CORVEL_OSAL_OK) return begun;
    const corvelOsal_status_t status =
        linkToAgent<Callback, Recipient>(m, agent, timerCallback, registerCode, texts.allocation,
                                         [&] { m.callbacks = *callbacks; }, func, line);
    return finishInit(
        m, status,
        [&m](bool failed) {
            m.initializing = false;
            if (failed) m.callbacks = Callbacks{};
        },
        texts.initialized, func, line);
}

// One reconnect attempt, the body of a bridge's timer callback. confirm(agent, recipient) runs
// after a good registration and may refuse the agent (undoing its own steps); published(guard)
// runs once the agent is published, with the lock held in guard, which it may release.
template <typename Module, typename Confirm, typename Published>
void reconnectOnce(Module& m, uint32_t registerCode, Confirm&& confirm,
                   Published&& published, const char* func, int line) {
    sp<IBinder> callbackBinder;
    sp<IBinder::DeathRecipient> recipient;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        // A late expiry after a reconnect that already succeeded, or one that overlaps an
        // attempt under way, has nothing to do: the callback binder is registered once.
        if (m.agent != nullptr || m.reconnecting) return;
        m.reconnecting = true;
        callbackBinder = IInterface::asBinder(m.callback);
        recipient = m.deathRecipient;
    }
    // Neither the lookup, which waits for the service manager's bounded time, nor the
    // registration runs under the lock: requests meanwhile answer -14 at once.
    const sp<IBinder> agent = lookUp();
    bool registered = false;
    if (agent == nullptr) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_WARNING, func, line,
                           "get service failed. retrying in %u s. service = %s",
                           retryPeriodMs() / 1000, kServiceName);
    } else {
        registered = registerWithAgent(agent, registerCode, callbackBinder, recipient, func,
                                       line) == CORVEL_OSAL_OK &&
                     confirm(agent, recipient);
    }
    std::unique_lock<std::mutex> guard(m.lock);
    m.reconnecting = false;
    // An agent that died before it was published had its death notice dropped as an unknown
    // binder; once published under the lock, a later death finds it.
    if (registered && agent->isBinderAlive()) {
        m.agent = agent;
        published(guard);
        return;
    }
    // An agent that could not be registered with counts as gone: requests keep being refused
    // until a later attempt succeeds.
    guard.unlock();
    restartTimer(&m.timer, func, line);
}

// The first step of a death notice, with the lock held: only the agent currently bound
// matters, a proxy replaced since is old news. Forgets it and answers whether the bridge must
// reconnect; during initialisation the reconnect is left to the init function, which sees the
// agent gone once its registration is through.
template <typename Module>
bool forgetDeadAgentLocked(Module& m, const wp<IBinder>& who, const char* func, int line) {
    if (m.agent == nullptr || who.unsafe_get() != m.agent.get()) {
        CORVEL_OSAL_LOG_AT(CORVEL_OSAL_LOG_INFO, func, line,
                           "received binder died event with unknown binder");
        return false;
    }
    m.agent.clear();
    return m.initialized;
}

// Each byte travels as one int32 holding 0..255; readers keep the low 8 bits.
status_t writeBytes(Parcel* parcel, const uint8_t* bytes, size_t count);
status_t readBytes(const Parcel& parcel, uint8_t* bytes, size_t count);
// An int32 of which only the low 8 bits count (sizes and counts of at most 255).
status_t readLow8(const Parcel& parcel, uint32_t* value);

}  // namespace corvelagent
}  // namespace android
